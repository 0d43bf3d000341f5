// The filters of the payment-center lists and the queries they put in force. Date filters
// cover whole local days: the first day from 00:00:00.000, the last up to 23:59:59.999.
import { putChoice, putDayEnd, putDayStart, putText, type AppliedQuery } from '@/core/list';

export interface WithdrawalFilter {
  withdrawalNo: string;
  status: string;
  ownerType: string;
  approvalMode: string;
  from: string;
  to: string;
}

export const DEFAULT_WITHDRAWAL_FILTER: WithdrawalFilter = {
  withdrawalNo: '',
  status: 'ALL',
  ownerType: 'ALL',
  approvalMode: 'ALL',
  from: '',
  to: '',
};

export interface TransferFilter {
  transferNo: string;
  status: string;
  destinationType: string;
  from: string;
  to: string;
}

export const DEFAULT_TRANSFER_FILTER: TransferFilter = {
  transferNo: '',
  status: 'ALL',
  destinationType: 'ALL',
  from: '',
  to: '',
};

export interface PaymentOrderFilter {
  paymentNo: string;
  status: string;
  scene: string;
  channel: string;
  from: string;
  to: string;
}

export const DEFAULT_PAYMENT_ORDER_FILTER: PaymentOrderFilter = {
  paymentNo: '',
  status: 'ALL',
  scene: 'ALL',
  channel: 'ALL',
  from: '',
  to: '',
};

export interface LedgerFilter {
  accountId: string;
  businessNo: string;
  entryType: string;
  businessType: string;
  from: string;
  to: string;
}

export const DEFAULT_LEDGER_FILTER: LedgerFilter = {
  accountId: '',
  businessNo: '',
  entryType: 'ALL',
  businessType: 'ALL',
  from: '',
  to: '',
};

function days(query: Record<string, string>, filter: { from: string; to: string }) {
  putDayStart(query, 'from', filter.from);
  putDayEnd(query, 'to', filter.to);
}

export function applyWithdrawalFilter(filter: WithdrawalFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'withdrawalNo', filter.withdrawalNo);
  putChoice(query, 'status', filter.status);
  putChoice(query, 'ownerType', filter.ownerType);
  putChoice(query, 'approvalMode', filter.approvalMode);
  days(query, filter);
  return query;
}

export function applyTransferFilter(filter: TransferFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'transferNo', filter.transferNo);
  putChoice(query, 'status', filter.status);
  putChoice(query, 'destinationType', filter.destinationType);
  days(query, filter);
  return query;
}

export function applyPaymentOrderFilter(filter: PaymentOrderFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'paymentNo', filter.paymentNo);
  putChoice(query, 'status', filter.status);
  putChoice(query, 'scene', filter.scene);
  putChoice(query, 'channel', filter.channel);
  days(query, filter);
  return query;
}

export function applyLedgerFilter(filter: LedgerFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'accountId', filter.accountId);
  putText(query, 'businessNo', filter.businessNo);
  putChoice(query, 'entryType', filter.entryType);
  putChoice(query, 'businessType', filter.businessType);
  days(query, filter);
  return query;
}

/** The ledger's filter as a route opens it: the trimmed `accountId` of the link, or none. */
export function ledgerFilterFromRoute(accountId: string | null): LedgerFilter | null {
  const trimmed = accountId?.trim() ?? '';
  return trimmed ? { ...DEFAULT_LEDGER_FILTER, accountId: trimmed } : null;
}
