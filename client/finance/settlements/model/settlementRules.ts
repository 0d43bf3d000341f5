// Pure rules of the settlement center's dialogs: adjustment preview and checks, the freeze
// extension, batch add results and confirmation, candidate reading and the member row.
import { parseYuanToMinor } from '@/core/money';
import type { PagedResult } from '@/core/api';
import type { BatchRecord } from '../api';

export const REASON_TOO_SHORT = '调账原因至少填写 5 个字';
export const DELTA_INVALID = '请填写有效的非零增减金额';

/** The signed delta in fen when the text is a valid non-zero yuan amount. */
export function parseDelta(text: string): bigint | null {
  const minor = parseYuanToMinor(text, true);
  if (minor === null) return null;
  const value = BigInt(minor);
  return value === 0n ? null : value;
}

export interface AdjustmentPreview {
  /** The after-amount in fen; null while the delta is invalid ("—"). */
  after: string | null;
  tone: 'up' | 'down' | null;
}

export function adjustmentPreview(currentMinor: string, deltaText: string): AdjustmentPreview {
  const delta = parseDelta(deltaText);
  if (delta === null) return { after: null, tone: null };
  const after = BigInt(currentMinor) + delta;
  return { after: after.toString(), tone: delta > 0n ? 'up' : 'down' };
}

const trimmedLength = (text: string) => [...text.trim()].length;

/** Whether "确认提交" is enabled: a valid non-zero delta, after ≥ 0, reason 5 to 2000. */
export function adjustmentReady(currentMinor: string, deltaText: string, reason: string): boolean {
  const { after } = adjustmentPreview(currentMinor, deltaText);
  const length = trimmedLength(reason);
  return after !== null && BigInt(after) >= 0n && length >= 5 && length <= 2000;
}

/** The submit-time check: the first problem, or null. */
export function adjustmentProblem(
  currentMinor: string,
  deltaText: string,
  reason: string,
): string | null {
  const { after } = adjustmentPreview(currentMinor, deltaText);
  if (after === null || BigInt(after) < 0n) return DELTA_INVALID;
  if (trimmedLength(reason) < 5) return REASON_TOO_SHORT;
  return null;
}

const DAY_MS = 24 * 60 * 60 * 1000;

/** A quick extension: N days after the later of now and the release time in force. */
export function quickExtension(
  now: Date,
  effectiveIso: string | null | undefined,
  days: number,
): Date {
  const effective = effectiveIso ? Date.parse(effectiveIso) : Number.NaN;
  const from = Number.isNaN(effective) ? now.getTime() : Math.max(now.getTime(), effective);
  return new Date(from + days * DAY_MS);
}

/** An extension must end after the release time in force (any time when there is none). */
export function extensionLate(
  chosen: Date | null,
  effectiveIso: string | null | undefined,
): boolean {
  if (!chosen) return false;
  if (!effectiveIso) return true;
  return chosen.getTime() > Date.parse(effectiveIso);
}

export type FreezeAction = 'EXTEND' | 'RELEASE';

export function freezeProblem(
  action: FreezeAction,
  chosen: Date | null,
  effectiveIso: string | null | undefined,
  reason: string,
): string | null {
  if (action === 'EXTEND') {
    if (!chosen) return '延长冻结必须填写新的释放时间';
    if (!extensionLate(chosen, effectiveIso)) return '新的释放时间必须晚于当前生效释放时间';
  }
  const length = trimmedLength(reason);
  if (length < 5) return '冻结操作原因至少填写 5 个字';
  if (length > 3000) return '冻结操作原因最多 3000 个字';
  return null;
}

/** The message after adding records: a warning when nothing was new. */
export function addResultText(
  chosen: number,
  added: number,
): { tone: 'warning' | 'success'; text: string } {
  if (added === 0) return { tone: 'warning', text: '所选记录均已在当前批次，未新增记录' };
  const missing = chosen - added;
  return {
    tone: 'success',
    text: `已加入 ${added} 条记录${missing > 0 ? `，${missing} 条未新增` : ''}`,
  };
}

export function addProblem(chosen: number): string | null {
  if (chosen < 1) return '请选择至少一条待结算记录';
  if (chosen > 1000) return '单次最多加入 1000 条待结算记录';
  return null;
}

/** "确认提交" of a confirmation waits while the remark is empty and either was set or is required. */
export function confirmBlocked(
  method: string,
  remark: string,
  batchRemark: string | null | undefined,
): boolean {
  return remark.trim() === '' && (Boolean(batchRemark?.trim()) || method === 'OTHER');
}

export function confirmProblem(
  method: string,
  remark: string,
  batchRemark: string | null | undefined,
): string | null {
  if (remark.trim() !== '') return null;
  if (batchRemark?.trim()) return '后端暂不支持清空已有批次备注，请保留或修改备注';
  if (method === 'OTHER') return '其他结算方式必须填写备注';
  return null;
}

/** Every candidate: page 1, then pages 2 to the reported page count one after the other. */
export async function readAllPages<T>(
  readPage: (page: number) => Promise<PagedResult<T>>,
): Promise<T[]> {
  const first = await readPage(1);
  const items = [...first.items];
  for (let page = 2; page <= first.pageCount; page += 1) {
    const next = await readPage(page);
    items.push(...next.items);
  }
  return items;
}

export interface MemberView {
  documentId: string;
  businessNo: string;
  subject: string;
  amountMinor: string;
  status: string;
  generatedAt: string | null;
}

/** A member or candidate reduced for display; labor settlements carry a `settlementNo`. */
export function memberView(record: BatchRecord): MemberView {
  if ('settlementNo' in record && typeof record.settlementNo === 'string') {
    return {
      documentId: record.documentId,
      businessNo: record.settlementNo,
      subject: record.serviceProvider?.displayName ?? '—',
      amountMinor: record.finalAmountMinor,
      status: record.status,
      generatedAt: record.generatedAt ?? null,
    };
  }
  const commission = record as Extract<BatchRecord, { commissionNo: string }>;
  return {
    documentId: commission.documentId,
    businessNo: commission.commissionNo,
    subject: commission.orderNo ? `订单 ${commission.orderNo}` : '订单编号暂不可用',
    amountMinor: commission.finalAmountMinor,
    status: commission.status,
    generatedAt: commission.generatedAt ?? null,
  };
}

/** "前缀-YYYY-MM-DD.xlsx" in local time. */
export function datedFileName(prefix: string, now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${prefix}-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.xlsx`;
}
