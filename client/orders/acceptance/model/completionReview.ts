// Rules of the first-check dialog: presets, the text limits per decision, the enable rule and
// the body sent.
import type { OrderDetail } from '../../model/types';
import type { PendingCompletion } from '../api';

export type ReviewDecision = 'APPROVE' | 'REJECT';

export const APPROVE_PRESETS = [
  '完工凭证齐全，战绩清晰有效',
  '游戏目标达成一致，符合交付契约',
  '初验核验合规无误，准予进入老板验收',
] as const;

export const REJECT_PRESETS = [
  '交付结算/战绩截图模糊或无法辨认',
  '游戏实际达成段位/目标与订单要求不符',
  '缺少关键结算数据凭证，请补充截图',
  '完工说明不详实，请补充说明后重新提交',
  '核验发现存在异常挂机/战绩冲突',
] as const;

export const REVIEW_TEXT_MAX: Record<ReviewDecision, number> = { APPROVE: 2000, REJECT: 3000 };
export const REJECT_REASON_MIN = 5;

const length = (text: string) => [...text].length;

/** A preset pressed: the preset alone on a blank text, else appended on a new line. */
export function applyPreset(text: string, preset: string): string {
  const trimmed = text.trim();
  return trimmed ? `${trimmed}\n${preset}` : preset;
}

/** Switching decision keeps the text; approve allows less, so it is cut to its limit. */
export function switchDecision(text: string, to: ReviewDecision): string {
  const max = REVIEW_TEXT_MAX[to];
  return length(text) > max ? [...text].slice(0, max).join('') : text;
}

/** The line under the field: the short-reason problem, else what the decision leads to. */
export function reviewTextLine(
  decision: ReviewDecision,
  text: string,
): { problem: boolean; text: string } {
  const trimmed = length(text.trim());
  if (decision === 'REJECT' && trimmed > 0 && trimmed < REJECT_REASON_MIN) {
    return { problem: true, text: '驳回原因至少填写 5 个字' };
  }
  return {
    problem: false,
    text: decision === 'APPROVE' ? '通过后直接进入老板验收阶段' : '驳回理由将同步通知打手',
  };
}

export interface ReviewGate {
  orderVersion: number | null | undefined;
  evidenceCount: number;
  canReadSensitive: boolean;
  running: boolean;
  decision: ReviewDecision;
  text: string;
}

export function canSubmitReview(gate: ReviewGate): boolean {
  if (!gate.orderVersion || gate.evidenceCount === 0 || !gate.canReadSensitive || gate.running) {
    return false;
  }
  return gate.decision === 'APPROVE' || length(gate.text.trim()) >= REJECT_REASON_MIN;
}

export type ReviewBody =
  | { decision: 'APPROVE'; expectedVersion: number; reviewNote: string | null }
  | { decision: 'REJECT'; expectedVersion: number; rejectionReason: string };

export function reviewBody(decision: ReviewDecision, text: string, version: number): ReviewBody {
  const trimmed = text.trim();
  return decision === 'APPROVE'
    ? { decision, expectedVersion: version, reviewNote: trimmed || null }
    : { decision, expectedVersion: version, rejectionReason: trimmed };
}

/**
 * The order's latest submission as the review dialog takes it, when it waits for the first
 * check: the order's id, number, version and game, and no provider.
 */
export function submissionUnderReview(
  order: Pick<OrderDetail, 'documentId' | 'orderNo' | 'version' | 'gameName'> &
    Pick<OrderDetail, 'latestCompletionSubmission'>,
): PendingCompletion | null {
  const latest = order.latestCompletionSubmission;
  if (!latest || latest.status !== 'PENDING_REVIEW') return null;
  return {
    documentId: latest.documentId,
    submissionNo: latest.submissionNo,
    attemptNo: latest.attemptNo ?? null,
    status: latest.status,
    description: latest.description ?? null,
    evidence: latest.evidence ?? [],
    submittedAt: latest.submittedAt ?? null,
    orderId: order.documentId,
    orderNo: order.orderNo,
    orderVersion: order.version,
    game: { name: order.gameName },
    serviceProvider: null,
  };
}
