// The rules of the appeal list and the appeal decision dialog.
import { putChoice, putText, type AppliedQuery } from '@/core/list';
import type { ReviewAppeal } from './reviewTypes';

export interface AppealFilter {
  serviceProviderNo: string;
  status: string;
}

export const DEFAULT_APPEAL_FILTER: AppealFilter = { serviceProviderNo: '', status: 'ALL' };

export const APPEAL_STATUSES = ['PENDING', 'UPHELD', 'REJECTED'] as const;

export function applyAppealFilter(filter: AppealFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putChoice(query, 'status', filter.status);
  return query;
}

export function canDecide(appeal: Pick<ReviewAppeal, 'status'>, canModerate: boolean): boolean {
  return canModerate && appeal.status === 'PENDING';
}

export type AppealAction = 'DELETE' | 'MODIFY_RATING' | 'MODIFY_CONTENT' | 'MODIFY_BOTH';
export const APPEAL_ACTIONS: readonly AppealAction[] = [
  'DELETE',
  'MODIFY_RATING',
  'MODIFY_CONTENT',
  'MODIFY_BOTH',
];

const isAppealAction = (value: unknown): value is AppealAction =>
  typeof value === 'string' && (APPEAL_ACTIONS as readonly string[]).includes(value);

export const setsRating = (action: AppealAction) =>
  action === 'MODIFY_RATING' || action === 'MODIFY_BOTH';
export const setsContent = (action: AppealAction) =>
  action === 'MODIFY_CONTENT' || action === 'MODIFY_BOTH';

export interface DecisionForm {
  decision: 'REJECT' | 'UPHOLD';
  action: AppealAction;
  /** As typed: checked to be a whole star count 1-5 before it is sent. */
  rating: string;
  content: string;
  reason: string;
}

const integer = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) ? value : null;

/** The dialog as it opens: rejection first, the provider's wish as the action to uphold. */
export function openDecisionForm(appeal: ReviewAppeal): DecisionForm {
  const rating = integer(appeal.suggestedRating) ?? integer(appeal.originalRatingSnapshot) ?? 5;
  return {
    decision: 'REJECT',
    action: isAppealAction(appeal.expectedAction) ? appeal.expectedAction : 'DELETE',
    rating: String(rating),
    content: appeal.suggestedContent ?? appeal.originalContentSnapshot ?? '',
    reason: '',
  };
}

export const DECISION_REASON_MAX = 3000;
export const DECISION_CONTENT_MAX = 2000;

/** The star count typed for the action, or null when it is not a whole number from 1 to 5. */
export function decisionRating(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const value = Number(text);
  return value >= 1 && value <= 5 ? value : null;
}

/** "提交裁决" is offered for a reason of 5+ characters and what the chosen action needs. */
export function decisionReady(form: DecisionForm): boolean {
  const length = [...form.reason.trim()].length;
  if (length < 5 || length > DECISION_REASON_MAX) return false;
  if (form.decision === 'REJECT') return true;
  if (setsRating(form.action) && decisionRating(form.rating) === null) return false;
  if (setsContent(form.action) && !form.content.trim()) return false;
  return true;
}

export interface DecisionBody {
  decision: 'REJECT' | 'UPHOLD';
  reason: string;
  expectedVersion: number;
  appliedAction?: AppealAction;
  resolvedRating?: number;
  resolvedContent?: string;
}

/** The body carries only the fields of the chosen decision and action. */
export function decisionBody(form: DecisionForm, expectedVersion: number): DecisionBody {
  const body: DecisionBody = {
    decision: form.decision,
    reason: form.reason.trim(),
    expectedVersion,
  };
  if (form.decision === 'REJECT') return body;
  body.appliedAction = form.action;
  const rating = decisionRating(form.rating);
  if (setsRating(form.action) && rating !== null) body.resolvedRating = rating;
  if (setsContent(form.action)) body.resolvedContent = form.content.trim();
  return body;
}

/** "处理后：…" of a decided appeal: the deletion, or the new rating and text as far as given. */
export function resolvedText(appeal: ReviewAppeal): string | null {
  if (appeal.appliedAction === 'DELETE') return '评价已软删除';
  const parts: string[] = [];
  if (integer(appeal.resolvedRating) !== null) parts.push(`${appeal.resolvedRating} 星`);
  if (appeal.resolvedContent?.trim()) parts.push(appeal.resolvedContent);
  return parts.length > 0 ? parts.join(' · ') : null;
}

/** The order an appeal's review belongs to. */
export function appealOrder(appeal: ReviewAppeal): { id: string | null; orderNo: string } | null {
  const order = appeal.review?.order;
  const orderNo = order?.orderNo;
  if (typeof orderNo !== 'string' || !orderNo.trim()) return null;
  return { id: order?.documentId ?? null, orderNo };
}
