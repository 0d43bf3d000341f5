// The quote command dialog's rules: which order counts, restore candidates, the terms typed in
// yuan and percent, the enable rule and the submission checks in the order operators meet them.
import { parseYuanToMinor } from '@/core/money';
import type { OrderDetail, QuoteSummary } from '../../model/types';

export type QuoteCommandKind = 'submit' | 'replace' | 'restore' | 'cancel';

export const QUOTE_COMMAND_TITLES: Record<QuoteCommandKind, string> = {
  submit: '提交首次报价',
  replace: '重新报价',
  restore: '恢复历史报价',
  cancel: '取消自定义需求',
};

export function quoteCommandSubtitle(kind: QuoteCommandKind): string {
  return kind === 'restore'
    ? '恢复会创建新的 30 分钟报价版本，原报价不会被修改。'
    : '所有金额使用人民币元录入，提交时按分精确转换并校验订单版本。';
}

export const ENDED_QUOTE_STATUSES = ['SUPERSEDED', 'CANCELLED', 'EXPIRED'] as const;
export const RESTORABLE_ORDER_STATUSES = ['PENDING_QUOTE', 'PENDING_OWNER_CONFIRMATION'] as const;

export interface RestoreCandidate {
  documentId: string;
  quoteNo: string;
  version: number;
  status: string;
  ownerAmountMinor: string | null;
}

/** The order's quote summary as a candidate, only when it is an ended quote with its ids. */
export function restoreCandidates(summary: QuoteSummary | null | undefined): RestoreCandidate[] {
  if (!summary) return [];
  const { documentId, quoteNo, version, status, ownerAmountMinor } = summary;
  if (typeof documentId !== 'string' || typeof quoteNo !== 'string') return [];
  if (typeof version !== 'number' || !Number.isInteger(version)) return [];
  if (typeof status !== 'string' || !(ENDED_QUOTE_STATUSES as readonly string[]).includes(status))
    return [];
  return [
    {
      documentId,
      quoteNo,
      version,
      status,
      ownerAmountMinor: typeof ownerAmountMinor === 'string' ? ownerAmountMinor : null,
    },
  ];
}

/** "<quoteNo> · v<version> · <status>", leaving out the parts the summary lacks. */
export function quoteSummaryText(
  summary: QuoteSummary | null | undefined,
  statusLabel: (status: string) => string,
): string {
  if (!summary) return '';
  const parts: string[] = [];
  if (typeof summary.quoteNo === 'string' && summary.quoteNo) parts.push(summary.quoteNo);
  if (typeof summary.version === 'number') parts.push(`v${summary.version}`);
  if (typeof summary.status === 'string' && summary.status) parts.push(statusLabel(summary.status));
  return parts.join(' · ');
}

export function isRestorableOrder(order: Pick<OrderDetail, 'orderType' | 'status'>): boolean {
  return (
    order.orderType === 'CUSTOM' &&
    (RESTORABLE_ORDER_STATUSES as readonly string[]).includes(order.status)
  );
}

export function sameOrderNo(a: string, b: string): boolean {
  return a.trim().toLowerCase() === b.trim().toLowerCase();
}

const AMOUNT_TEXT = /^\d+(\.\d{1,2})?$/;

/** Yuan with at most two decimals and no sign, as fen; 0 is a price. */
export function parseQuoteAmount(text: string): string | null {
  const trimmed = text.trim();
  return AMOUNT_TEXT.test(trimmed) ? parseYuanToMinor(trimmed) : null;
}

const PERCENT_TEXT = /^(\d+)(?:\.(\d+))?$/;

/**
 * A percentage as basis points, rounded half up on the exact decimal (12.345 → 1235), so that
 * binary fractions never round a typed value down; null outside 0-10000.
 */
export function parseCostDeduction(text: string): number | null {
  const match = PERCENT_TEXT.exec(text.trim());
  if (!match) return null;
  const [, whole = '0', decimals = ''] = match;
  const digits = decimals.padEnd(3, '0');
  const bps = Number(whole) * 100 + Number(digits.slice(0, 2)) + (Number(digits[2]) >= 5 ? 1 : 0);
  return bps <= 10000 ? bps : null;
}

export function parsePositiveInteger(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 1 && Number.isSafeInteger(value) ? value : null;
}

export interface QuoteForm {
  kind: QuoteCommandKind;
  /** The order id of the row the dialog came from; null from the header. */
  rowOrderId: string | null;
  orderNo: string;
  version: string;
  /** The order as read, whatever the number typed since. */
  resolved: OrderDetail | null;
  quoteId: string;
  amount: string;
  duration: string;
  cost: string;
  description: string;
  reason: string;
}

export interface QuoteRow {
  documentId: string;
  orderNo: string;
  version?: number | null;
}

/** The fields as each opening sets them. */
export function openQuoteForm(kind: QuoteCommandKind, row: QuoteRow | null): QuoteForm {
  return {
    kind,
    rowOrderId: row?.documentId ?? null,
    orderNo: row?.orderNo ?? '',
    version: String(typeof row?.version === 'number' ? row.version : 1),
    resolved: null,
    quoteId: '',
    amount: '',
    duration: '60',
    cost: '0',
    description: '',
    reason: '',
  };
}

/** The order read for the dialog, while the typed number still names it. */
export function matchedOrder(form: QuoteForm): OrderDetail | null {
  return form.resolved && sameOrderNo(form.resolved.orderNo, form.orderNo) ? form.resolved : null;
}

/** A new number drops the order read for another one and the quote chosen from it. */
export function editOrderNo(form: QuoteForm, orderNo: string): QuoteForm {
  const next = { ...form, orderNo };
  if (form.resolved && !sameOrderNo(form.resolved.orderNo, orderNo)) {
    return { ...next, resolved: null, quoteId: '' };
  }
  return next;
}

/** The order as read: its version taken and locked when the operator may read orders. */
export function withResolvedOrder(form: QuoteForm, order: OrderDetail, canReadOrder: boolean) {
  const candidates = form.kind === 'restore' ? restoreCandidates(order.quoteSummary) : [];
  return {
    ...form,
    resolved: order,
    version: canReadOrder ? String(order.version) : form.version,
    quoteId: candidates.length === 1 ? candidates[0]!.documentId : form.quoteId,
  };
}

export function versionLocked(form: QuoteForm, canReadOrder: boolean): boolean {
  return canReadOrder && matchedOrder(form) !== null;
}

export interface QuoteAccess {
  canReadOrder: boolean;
}

export function confirmDisabled(form: QuoteForm, access: QuoteAccess, running: boolean): boolean {
  if (running) return true;
  const matched = matchedOrder(form);
  if (form.kind === 'restore') {
    if (access.canReadOrder && (!matched || !isRestorableOrder(matched))) return true;
    return !form.quoteId.trim() || !form.reason.trim();
  }
  if (form.kind === 'replace' && form.rowOrderId === null) {
    return !access.canReadOrder || !matched;
  }
  return false;
}

export type QuoteSubmission =
  | {
      kind: 'submit' | 'replace';
      orderId: string;
      body: {
        ownerAmountMinor: string;
        estimatedDurationMinutes: number;
        costDeductionRateBps: number;
        description: string;
        expectedVersion: number;
        adjustmentReason?: string;
      };
    }
  | { kind: 'restore'; orderId: string; quoteId: string; body: QuoteReasonBody }
  | { kind: 'cancel'; orderId: string; body: QuoteReasonBody };

interface QuoteReasonBody {
  expectedVersion: number;
  reason: string;
}

export type QuoteCheck = { ok: true; submission: QuoteSubmission } | { ok: false; text: string };

const refuse = (text: string): QuoteCheck => ({ ok: false, text });

/** The submission checks, in order; the first that fails gives its text. */
export function checkQuoteForm(form: QuoteForm, access: QuoteAccess): QuoteCheck {
  const matched = matchedOrder(form);
  const orderId = form.rowOrderId ?? matched?.documentId ?? null;
  const version = parsePositiveInteger(form.version);
  if (!orderId || version === null) return refuse('请先通过订单编号读取订单，并确认业务版本');
  const reason = form.reason.trim();

  if (form.kind === 'cancel') {
    if (!reason) return refuse('请填写取消原因');
    return {
      ok: true,
      submission: { kind: 'cancel', orderId, body: { expectedVersion: version, reason } },
    };
  }

  if (form.kind === 'restore') {
    if (access.canReadOrder) {
      if (!matched) return refuse('请先读取并确认订单最新上下文');
      if (!isRestorableOrder(matched))
        return refuse('只有待报价或待老板确认的自定义订单可以恢复报价');
    }
    const quoteId = form.quoteId.trim();
    if (!quoteId || !reason) return refuse('请填写报价 ID 和恢复原因');
    return {
      ok: true,
      submission: {
        kind: 'restore',
        orderId,
        quoteId,
        body: { expectedVersion: matched?.version ?? version, reason },
      },
    };
  }

  const ownerAmountMinor = parseQuoteAmount(form.amount);
  if (ownerAmountMinor === null) return refuse('请输入 0 或正数、最多两位小数的报价金额');
  const estimatedDurationMinutes = parsePositiveInteger(form.duration);
  if (estimatedDurationMinutes === null) return refuse('预计时长必须为正整数');
  const costDeductionRateBps = parseCostDeduction(form.cost);
  if (costDeductionRateBps === null) return refuse('成本扣减比例需在 0%-100% 之间');
  const description = form.description.trim();
  if (!description) return refuse('请填写报价说明');
  const body = {
    ownerAmountMinor,
    estimatedDurationMinutes,
    costDeductionRateBps,
    description,
    expectedVersion: version,
  };
  if (form.kind === 'replace') {
    if (!reason) return refuse('重新报价必须填写调整原因');
    return {
      ok: true,
      submission: { kind: 'replace', orderId, body: { ...body, adjustmentReason: reason } },
    };
  }
  return { ok: true, submission: { kind: 'submit', orderId, body } };
}
