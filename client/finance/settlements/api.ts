// The settlement center's operations and the one family its reads are cached under: every
// write marks all of them stale (labor, referral commissions, batches with members and
// candidates, second reviews).
import { ApiError, newIdempotencyKey, request, requestPage, requestReply } from '@/core/api';
import type { PagedResult } from '@/core/api';
import { listFetcher, type AppliedQuery } from '@/core/list';
import type { BusinessFile } from '@/orders';

export const settlementKeys = {
  all: ['settlements'] as const,
  labor: ['settlements', 'labor'] as const,
  commissions: ['settlements', 'referralCommissions'] as const,
  batches: ['settlements', 'batches'] as const,
  members: (batchId: string) => ['settlements', 'batches', 'members', batchId] as const,
  candidates: (batchId: string) => ['settlements', 'batches', 'candidates', batchId] as const,
  approvals: ['settlements', 'approvals'] as const,
  approval: (id: string) => ['settlements', 'approvals', 'detail', id] as const,
};

export interface ProviderRef {
  displayName?: string | null;
  serviceProviderNo?: string | null;
}

export interface ProviderSettlement {
  documentId: string;
  settlementNo: string;
  orderNo: string;
  serviceProvider?: ProviderRef | null;
  status: string;
  financialApprovalStatus?: string | null;
  orderBaseAmountMinor: string;
  collaborationRateBps: number;
  onboardingRateBps: number;
  baseAmountMinor: string;
  adjustmentAmountMinor?: string | null;
  finalAmountMinor: string;
  generatedAt: string;
  settledAt?: string | null;
  automaticFreezeUntil?: string | null;
  manualFreezeUntil?: string | null;
  effectiveFreezeUntil?: string | null;
  canAdjust: boolean;
  canManageFreeze: boolean;
  version?: number | null;
}

export interface ReferralCommission {
  documentId: string;
  commissionNo: string;
  orderNo?: string | null;
  baseAmountMinor: string;
  rateBps?: number | null;
  finalAmountMinor: string;
  status: string;
  financialApprovalStatus?: string | null;
  generatedAt: string;
  settledAt?: string | null;
}

export interface SettlementBatch {
  documentId: string;
  batchNo: string;
  source?: string | null;
  batchType: string;
  status: string;
  recordCount: number;
  totalAmountMinor: string;
  settlementMethod?: string | null;
  voucher?: BusinessFile | null;
  remark?: string | null;
  createdAtBusiness?: string | null;
  createdByAdminId?: string | null;
  confirmedAt?: string | null;
  confirmedByAdminId?: string | null;
}

/** A batch member or candidate: a labor settlement or a referral commission. */
export type BatchRecord = ProviderSettlement | ReferralCommission;

export interface ApprovalTarget {
  businessNo?: string | null;
  status?: string | null;
  orderNo?: string | null;
  subject?: { name?: string | null; businessNo?: string | null } | null;
  currentAmountMinor?: string | null;
}

export interface FinancialApproval {
  documentId: string;
  approvalNo: string;
  targetType: string;
  targetDocumentId: string;
  target?: ApprovalTarget | null;
  status: string;
  version?: number | null;
  firstApprovedByName?: string | null;
  firstApprovedByAdminId?: string | null;
  firstApprovedAt?: string | null;
  reasonCode?: string | null;
  reason?: string | null;
  beforeAmountMinor: string;
  deltaAmountMinor: string;
  afterAmountMinor: string;
  secondApprovedByName?: string | null;
  secondApprovedAt?: string | null;
  decisionReason?: string | null;
}

export const fetchLaborSettlements = listFetcher<ProviderSettlement>(
  'settlementServiceProviderList',
);
export const fetchReferralCommissions = listFetcher<ReferralCommission>('referralCommissionsList');
export const fetchBatches = listFetcher<SettlementBatch>('settlementBatchesList');
export const fetchApprovals = listFetcher<FinancialApproval>('settlementFinancialApprovals');

export function fetchBatchMembers(
  batchId: string,
  paging: { page: number; pageSize: number },
  signal?: AbortSignal,
): Promise<PagedResult<BatchRecord>> {
  return requestPage<BatchRecord>('settlementBatchesItems', {
    params: { batchId },
    query: paging,
    encryption: 'auto',
    signal,
  });
}

export function fetchCandidatePage(
  batchId: string,
  page: number,
  signal?: AbortSignal,
): Promise<PagedResult<BatchRecord>> {
  return requestPage<BatchRecord>('settlementBatchesCandidates', {
    params: { batchId },
    query: { page, pageSize: 100 },
    encryption: 'auto',
    signal,
  });
}

export async function fetchApproval(id: string, signal?: AbortSignal): Promise<FinancialApproval> {
  const envelope = await request<{ data: FinancialApproval }>('settlementFinancialApproval', {
    params: { approvalId: id },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export interface AdjustInput {
  id: string;
  beforeAmountMinor: string;
  deltaAmountMinor: string;
  reasonCode: string;
  reason: string;
}
/** The reply of an adjustment: `financialApproval` when it waits for second review. */
export interface AdjustResult {
  financialApproval?: { documentId: string } | null;
}

const adjustBody = (input: AdjustInput) => ({
  beforeAmountMinor: input.beforeAmountMinor,
  deltaAmountMinor: input.deltaAmountMinor,
  reasonCode: input.reasonCode,
  reason: input.reason,
});

export async function adjustLabor(input: AdjustInput, idempotencyKey: string) {
  const envelope = await request<{ data: AdjustResult }>('settlementServiceProviderAdjust', {
    params: { settlementId: input.id },
    body: adjustBody(input),
    idempotencyKey,
    encryption: 'auto',
  });
  return envelope.data;
}

export async function adjustCommission(input: AdjustInput, idempotencyKey: string) {
  const envelope = await request<{ data: AdjustResult }>('settlementReferralCommissionAdjust', {
    params: { commissionId: input.id },
    body: adjustBody(input),
    idempotencyKey,
    encryption: 'auto',
  });
  return envelope.data;
}

export interface FreezeInput {
  id: string;
  action: 'EXTEND' | 'RELEASE';
  freezeUntil: string | null;
  expectedVersion: number;
  reason: string;
}

export function manageFreeze(input: FreezeInput, idempotencyKey: string) {
  return request('settlementServiceProviderFreeze', {
    params: { settlementId: input.id },
    body: {
      action: input.action,
      freezeUntil: input.freezeUntil,
      expectedVersion: input.expectedVersion,
      reason: input.reason,
    },
    idempotencyKey,
    encryption: 'auto',
  });
}

export function createBatch(
  input: { batchType: string; remark: string | null },
  idempotencyKey: string,
) {
  return request('settlementBatchesCreate', { body: input, idempotencyKey, encryption: 'auto' });
}

export async function addBatchItems(
  input: { batchId: string; itemIds: string[] },
  idempotencyKey: string,
): Promise<{ addedCount: number }> {
  const envelope = await request<{ data: { addedCount: number } }>('settlementBatchesAddItems', {
    params: { batchId: input.batchId },
    body: { itemIds: input.itemIds },
    idempotencyKey,
    encryption: 'auto',
  });
  return envelope.data;
}

export function removeBatchItem(
  input: { batchId: string; itemId: string },
  idempotencyKey: string,
) {
  return request('settlementBatchesRemoveItem', {
    params: { batchId: input.batchId, itemId: input.itemId },
    idempotencyKey,
    encryption: 'auto',
  });
}

/** Uploads a voucher picture as a form body of its own; the stored file's id. */
export async function uploadVoucher(file: File): Promise<string> {
  const form = new FormData();
  form.append('purpose', 'SETTLEMENT_VOUCHER');
  form.append('file', file, file.name);
  const envelope = await request<{ data?: { documentId?: string } }>('settlementVoucherUpload', {
    body: form,
    idempotencyKey: newIdempotencyKey(),
    encryption: 'auto',
  });
  const id = envelope.data?.documentId;
  if (!id) throw new ApiError({ status: 0, code: 'UPLOAD_FAILED', message: '结算凭证上传失败' });
  return id;
}

export interface ConfirmInput {
  batchId: string;
  settlementMethod: string;
  voucher: File | null;
  remark: string | null;
}

/** Confirms a batch; a chosen voucher is uploaded first and a failed upload stops here. */
export async function confirmBatch(input: ConfirmInput, idempotencyKey: string) {
  const voucherFileId = input.voucher ? await uploadVoucher(input.voucher) : null;
  return request('settlementBatchesConfirm', {
    params: { batchId: input.batchId },
    body: { settlementMethod: input.settlementMethod, voucherFileId, remark: input.remark },
    idempotencyKey,
    encryption: 'auto',
  });
}

export function decideApproval(
  input: { id: string; decision: 'APPROVE' | 'REJECT'; expectedVersion: number; reason: string },
  idempotencyKey: string,
) {
  return request('settlementFinancialApprovalDecision', {
    params: { approvalId: input.id },
    body: {
      decision: input.decision,
      expectedVersion: input.expectedVersion,
      reason: input.reason,
    },
    idempotencyKey,
    encryption: 'auto',
  });
}

const EXPORT_TIMEOUT_MS = 120_000;

/** A settlement spreadsheet: the applied filter (or a batch) with its type. */
export async function exportSettlements(query: AppliedQuery): Promise<Blob> {
  const reply = await requestReply<Blob>('settlementExport', {
    query,
    encryption: 'auto',
    responseType: 'blob',
    timeout: EXPORT_TIMEOUT_MS,
  });
  return reply.body;
}
