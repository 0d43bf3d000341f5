// The settlement center's list filters and the queries they put in force.
import { putChoice, putText, putTime, type AppliedQuery } from '@/core/list';

export const SETTLEMENT_STATUSES = [
  'PENDING',
  'FROZEN',
  'SETTLED',
  'REVERSED',
  'CANCELLED',
] as const;

export interface LaborFilter {
  serviceProviderNo: string;
  status: string;
  from: string;
  to: string;
}
export const DEFAULT_LABOR_FILTER: LaborFilter = {
  serviceProviderNo: '',
  status: 'ALL',
  from: '',
  to: '',
};

export function applyLaborFilter(f: LaborFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'serviceProviderNo', f.serviceProviderNo);
  putChoice(q, 'status', f.status);
  putTime(q, 'from', f.from);
  putTime(q, 'to', f.to);
  return q;
}

/** The export sends the status as `settlementStatus`, with the export's type. */
export function exportQuery(applied: AppliedQuery, type: 'SERVICE_PROVIDER_LABOR' | 'REFERRAL') {
  const { status, ...rest } = applied;
  return { type, ...rest, ...(status ? { settlementStatus: status } : {}) };
}

export interface CommissionFilter {
  programId: string;
  ownerNo: string;
  status: string;
  from: string;
  to: string;
}
export const DEFAULT_COMMISSION_FILTER: CommissionFilter = {
  programId: '',
  ownerNo: '',
  status: 'ALL',
  from: '',
  to: '',
};

export function applyCommissionFilter(f: CommissionFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'programId', f.programId);
  putText(q, 'ownerNo', f.ownerNo);
  putChoice(q, 'status', f.status);
  putTime(q, 'from', f.from);
  putTime(q, 'to', f.to);
  return q;
}

export interface BatchFilter {
  batchType: string;
  status: string;
  from: string;
  to: string;
}
export const DEFAULT_BATCH_FILTER: BatchFilter = {
  batchType: 'ALL',
  status: 'ALL',
  from: '',
  to: '',
};

export function applyBatchFilter(f: BatchFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putChoice(q, 'batchType', f.batchType);
  putChoice(q, 'status', f.status);
  putTime(q, 'from', f.from);
  putTime(q, 'to', f.to);
  return q;
}

export interface ApprovalFilter {
  approvalNo: string;
  targetType: string;
  status: string;
  from: string;
  to: string;
}
/** The list opens on the approvals that wait; its status has no "all" choice. */
export const DEFAULT_APPROVAL_FILTER: ApprovalFilter = {
  approvalNo: '',
  targetType: 'ALL',
  status: 'PENDING_SECOND',
  from: '',
  to: '',
};

export function applyApprovalFilter(f: ApprovalFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'approvalNo', f.approvalNo);
  putChoice(q, 'targetType', f.targetType);
  q.status = f.status;
  putTime(q, 'from', f.from);
  putTime(q, 'to', f.to);
  return q;
}
