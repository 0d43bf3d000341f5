// The after-sales operations and the keys their reads are cached under.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { BusinessFile } from '../model/types';

export interface AfterSaleRecord {
  documentId: string;
  recordType: string;
  visibility: string;
  actorName?: string | null;
  actorNameSnapshot?: string | null;
  createdAt?: string | null;
  content?: string | null;
  attachments?: BusinessFile[] | null;
}

export interface RefundPlanSummary {
  planHash: string;
  status?: string | null;
  refundAmountMinor?: string | null;
}

export interface AfterSaleCase {
  documentId: string;
  caseNo: string;
  version?: number | null;
  orderNo?: string | null;
  status: string;
  issueType?: string | null;
  assignedAdminNameSnapshot?: string | null;
  openedAt?: string | null;
  acceptedAt?: string | null;
  description?: string | null;
  owner?: { displayName?: string | null } | null;
  records?: AfterSaleRecord[] | null;
  refundPlans?: RefundPlanSummary[] | null;
}

export interface RefundPreview {
  orderNo?: string | null;
  refundAmountMinor: string;
  settlementPoolBeforeMinor: string;
  settlementPoolAfterMinor: string;
  planHash: string;
}

/** Any success makes every cached case read stale: `all` covers the list and each detail. */
export const afterSaleKeys = {
  all: ['afterSales'] as const,
  list: ['afterSales', 'list'] as const,
  detail: (caseId: string) => ['afterSales', 'detail', caseId] as const,
};

export const fetchCases = listFetcher<AfterSaleCase>('afterSalesList');

export async function fetchCase(caseId: string, signal?: AbortSignal): Promise<AfterSaleCase> {
  const envelope = await request<{ data: AfterSaleCase }>('afterSalesDetail', {
    params: { caseId },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

/** The preview changes nothing, so it carries no idempotency key. */
export async function previewRefund(
  caseId: string,
  body: Record<string, unknown>,
): Promise<RefundPreview> {
  const envelope = await request<{ data: RefundPreview }>('afterSalesRefundPreview', {
    params: { caseId },
    body,
    encryption: 'auto',
  });
  return envelope.data;
}

export type CaseCommandKey =
  'afterSalesAccept' | 'afterSalesRecord' | 'afterSalesDecision' | 'afterSalesFinancialApproval';

export interface CaseCommand {
  key: CaseCommandKey;
  caseId: string;
  body: Record<string, unknown>;
}

export async function sendCaseCommand(command: CaseCommand, idempotencyKey: string) {
  await request(command.key, {
    params: { caseId: command.caseId },
    body: command.body,
    idempotencyKey,
    encryption: 'auto',
  });
}
