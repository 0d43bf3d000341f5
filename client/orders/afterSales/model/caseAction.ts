// The after-sales action dialog as data: its five modes, the defaults of every opening, which
// changes discard a refund preview, and the checks and bodies of a submission.
import { parseYuanToMinor } from '@/core/money';
import type { AfterSaleCase, CaseCommand, RefundPreview } from '../api';
import { validateRates, type RateEntry } from './refundRates';

export type ActionMode = 'accept' | 'record' | 'decide' | 'refund' | 'approve';

export const ACTION_TITLES: Record<ActionMode, string> = {
  accept: '受理售后工单',
  record: '追加售后处理记录',
  decide: '提交售后处理结论',
  refund: '退款预演与结论决策',
  approve: '高额退款二次复核',
};

export const AFTER_SALE_STATUSES = [
  'SUBMITTED',
  'ACCEPTED',
  'AWAITING_OWNER_EVIDENCE',
  'AWAITING_SERVICE_PROVIDER_EVIDENCE',
  'INVESTIGATING',
  'DECIDED',
  'AWAITING_SECOND_APPROVAL',
  'AWAITING_EXTERNAL_REFUND',
  'RESOLVED',
  'REJECTED',
  'CLOSED',
] as const;
export const RECORD_TARGET_STATUSES = AFTER_SALE_STATUSES.slice(0, 8);
export const ISSUE_TYPES = [
  'DELIVERY_MISMATCH',
  'ACCOUNT_SECURITY',
  'PROGRESS_DISPUTE',
  'OVERDUE',
  'SERVICE_ATTITUDE',
  'OTHER',
] as const;
export const RECORD_TYPES = [
  'ADMIN_NOTE',
  'REQUEST_OWNER_EVIDENCE',
  'REQUEST_SERVICE_PROVIDER_EVIDENCE',
  'STATUS_CHANGE',
] as const;
export const RECORD_VISIBILITIES = [
  'ADMIN_ONLY',
  'ALL_PARTIES',
  'OWNER_ADMIN',
  'SERVICE_PROVIDER_ADMIN',
] as const;
export const ACCEPT_VISIBILITIES = ['ALL_PARTIES', 'ADMIN_ONLY'] as const;
export const NON_REFUND_RESOLUTIONS = ['CONTINUE_SERVICE', 'REJECT_APPEAL'] as const;
export const REFUND_RESOLUTIONS = ['PARTIAL_REFUND', 'FULL_REFUND'] as const;
export const LIABILITIES = [
  'OWNER',
  'SERVICE_PROVIDER',
  'PLATFORM',
  'SHARED',
  'UNDETERMINED',
] as const;
export const POST_REFUND_ACTIONS = ['SETTLE_REMAINING', 'CONTINUE_SERVICE'] as const;
export const APPROVAL_DECISIONS = ['APPROVE', 'REJECT'] as const;

export interface ActionForm {
  mode: ActionMode;
  visibility: string;
  recordType: string;
  nextStatus: string;
  attachmentIds: string;
  resolution: string;
  liability: string;
  amount: string;
  postAction: string;
  rates: RateEntry[];
  approval: string;
  planHash: string;
  text: string;
  preview: RefundPreview | null;
}

export const caseVersion = (c: Pick<AfterSaleCase, 'version'>) => c.version ?? 1;

/** Every opening starts from these, whatever was typed before. */
export function openActionForm(mode: ActionMode, c: AfterSaleCase): ActionForm {
  return {
    mode,
    visibility: mode === 'accept' ? 'ALL_PARTIES' : 'ADMIN_ONLY',
    recordType: 'ADMIN_NOTE',
    nextStatus: c.status === 'SUBMITTED' ? 'ACCEPTED' : c.status,
    attachmentIds: '',
    resolution: mode === 'refund' ? 'PARTIAL_REFUND' : 'CONTINUE_SERVICE',
    liability: 'UNDETERMINED',
    amount: '',
    postAction: 'SETTLE_REMAINING',
    rates: [],
    approval: 'APPROVE',
    planHash: c.refundPlans?.[0]?.planHash ?? '',
    text: '',
    preview: null,
  };
}

const PREVIEW_INPUTS: readonly (keyof ActionForm)[] = [
  'resolution',
  'amount',
  'postAction',
  'rates',
];

/** A change of the conclusion, the amount, the post action or any rate discards the preview. */
export function changeForm(form: ActionForm, change: Partial<ActionForm>): ActionForm {
  const next = { ...form, ...change };
  const stale = PREVIEW_INPUTS.some((key) => key in change && change[key] !== form[key]);
  return stale ? { ...next, preview: null } : next;
}

/** Digits with at most two decimals, no sign, above zero; else null. */
export function parseRefundAmount(text: string): string | null {
  const trimmed = text.trim();
  if (!/^\d+(\.\d{1,2})?$/.test(trimmed)) return null;
  const minor = parseYuanToMinor(trimmed);
  return minor !== null && BigInt(minor) > 0n ? minor : null;
}

export const AMOUNT_INVALID = '请输入有效的部分退款金额';

export type Check<T> = { ok: true; value: T } | { ok: false; text: string };

/** The preview request's body, checked as the preview button checks it. */
export function previewBody(form: ActionForm, c: AfterSaleCase): Check<Record<string, unknown>> {
  const expectedVersion = caseVersion(c);
  if (form.resolution === 'FULL_REFUND') {
    return { ok: true, value: { resolutionType: 'FULL_REFUND', expectedVersion } };
  }
  const amount = parseRefundAmount(form.amount);
  if (amount === null) return { ok: false, text: AMOUNT_INVALID };
  const rates = validateRates(form.rates);
  if (!rates.ok) return rates;
  return {
    ok: true,
    value: {
      resolutionType: 'PARTIAL_REFUND',
      approvedRefundAmountMinor: amount,
      postRefundAction: form.postAction,
      serviceProviderRefundRates: rates.rates,
      expectedVersion,
    },
  };
}

/** Splits the typed attachment ids at commas, trimmed, empty parts dropped. */
export function attachmentIds(text: string): string[] {
  return text
    .split(',')
    .map((id) => id.trim())
    .filter(Boolean);
}

/** What "确定提交" sends, or the first reason it sends nothing, in the order they are checked. */
export function actionCommand(
  form: ActionForm,
  c: AfterSaleCase,
  adminId: string,
): Check<CaseCommand> {
  const text = form.text.trim();
  if (!text)
    return { ok: false, text: form.mode === 'approve' ? '请填写复核原因' : '请填写处理说明' };
  const expectedVersion = caseVersion(c);
  const command = (key: CaseCommand['key'], body: Record<string, unknown>): Check<CaseCommand> => ({
    ok: true,
    value: { key, caseId: c.documentId, body: { ...body, expectedVersion } },
  });
  switch (form.mode) {
    case 'accept':
      return command('afterSalesAccept', {
        assignedAdminId: adminId,
        note: text,
        noteVisibility: form.visibility,
      });
    case 'record':
      return command('afterSalesRecord', {
        recordType: form.recordType,
        visibility: form.visibility,
        content: text,
        attachmentFileIds: attachmentIds(form.attachmentIds),
        nextStatus: form.nextStatus,
      });
    case 'decide':
      return command('afterSalesDecision', {
        resolutionType: form.resolution,
        liability: form.liability,
        resolutionNote: text,
      });
    case 'refund': {
      if (!form.preview) return { ok: false, text: '请先完成退款预演' };
      const base = {
        resolutionType: form.resolution,
        liability: form.liability,
        resolutionNote: text,
        previewPlanHash: form.preview.planHash,
      };
      if (form.resolution === 'FULL_REFUND') return command('afterSalesDecision', base);
      const amount = parseRefundAmount(form.amount);
      if (amount === null) return { ok: false, text: '退款金额无效' };
      const rates = validateRates(form.rates);
      if (!rates.ok) return rates;
      return command('afterSalesDecision', {
        ...base,
        approvedRefundAmountMinor: amount,
        postRefundAction: form.postAction,
        serviceProviderRefundRates: rates.rates,
      });
    }
    case 'approve': {
      const planHash = form.planHash.trim();
      if (!planHash) return { ok: false, text: '请输入与一审固化计划一致的 planHash' };
      return command('afterSalesFinancialApproval', {
        decision: form.approval,
        planHash,
        reason: text,
      });
    }
  }
}

/** "<n> 个流转节点": records, the complaint, the acceptance and the refund plan. */
export function trailNodeCount(
  c: Pick<AfterSaleCase, 'records' | 'status' | 'refundPlans'>,
): number {
  return (
    (c.records?.length ?? 0) +
    1 +
    (c.status !== 'SUBMITTED' ? 1 : 0) +
    ((c.refundPlans?.length ?? 0) > 0 ? 1 : 0)
  );
}

/** Badge colours of a record type: evidence requests amber or violet, status emerald, notes sky. */
export function recordTone(recordType: string): string {
  if (recordType === 'REQUEST_OWNER_EVIDENCE') return 'bg-amber-100 text-amber-800';
  if (recordType === 'REQUEST_SERVICE_PROVIDER_EVIDENCE') return 'bg-violet-100 text-violet-800';
  if (recordType === 'STATUS_CHANGE') return 'bg-emerald-100 text-emerald-800';
  return 'bg-sky-100 text-sky-800';
}
