// Fund transfers: the checks before sending, the body and the fingerprint its key follows,
// which failures settle a submission, the password fields and what a pending row offers.
import { isApiError } from '@/core/api';
import { parseYuanToMinor } from '@/core/money';
import type { FundTransfer, TransferParty } from '../api';

export const TRANSFER_STATUSES = ['PENDING_SECOND', 'COMPLETED', 'REJECTED'] as const;
export const DESTINATION_TYPES = ['SERVICE_PROVIDER', 'PLATFORM'] as const;

export interface TransferForm {
  sourceId: string;
  destinationType: 'SERVICE_PROVIDER' | 'PLATFORM';
  destinationId: string;
  amount: string;
  reason: string;
  password: string;
}

export const EMPTY_TRANSFER: TransferForm = {
  sourceId: '',
  destinationType: 'SERVICE_PROVIDER',
  destinationId: '',
  amount: '',
  reason: '',
  password: '',
};

const PASSWORD = /^\d{6}$/;
const length = (text: string) => [...text.trim()].length;

/** A payment password field keeps digits only and stops at six. */
export function digitsOnly(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/** The first failing check of a new transfer, in the order the operator reads them. */
export function transferProblem(form: TransferForm): string | null {
  if (!form.sourceId) return '请选择划出打手';
  if (form.destinationType === 'SERVICE_PROVIDER' && !form.destinationId) return '请选择收款打手';
  if (form.destinationType === 'SERVICE_PROVIDER' && form.destinationId === form.sourceId) {
    return '划出与收款打手不能相同';
  }
  const minor = parseYuanToMinor(form.amount);
  if (minor === null || BigInt(minor) <= 0n) return '请输入大于 0 且最多两位小数的金额';
  if (length(form.reason) < 5 || length(form.reason) > 200) return '划转原因需填写 5-200 个字符';
  if (!PASSWORD.test(form.password)) return '支付密码必须是 6 位数字';
  return null;
}

export interface TransferBody {
  sourceServiceProviderId: string;
  destinationType: string;
  destinationServiceProviderId?: string;
  amountMinor: string;
  reason: string;
  paymentPassword: string;
}

/** The request of a checked form; the platform as receiver sends no provider id. */
export function transferBody(form: TransferForm): TransferBody {
  const body: TransferBody = {
    sourceServiceProviderId: form.sourceId,
    destinationType: form.destinationType,
    amountMinor: parseYuanToMinor(form.amount) ?? '',
    reason: form.reason.trim(),
    paymentPassword: form.password,
  };
  if (form.destinationType === 'SERVICE_PROVIDER') {
    body.destinationServiceProviderId = form.destinationId;
  }
  return body;
}

/** What makes two submissions the same transfer: everything but the password. */
export function transferFingerprint(body: TransferBody): unknown[] {
  return [
    body.sourceServiceProviderId,
    body.destinationType,
    body.destinationServiceProviderId ?? '',
    body.amountMinor,
    body.reason,
  ];
}

/**
 * Whether the key survives a failure: a refusal (400–499) settles the request, except a key
 * still running; a timeout, a lost connection or a server error leave it open, so the same
 * transfer submitted again is recognised instead of booked twice.
 */
export function keepsTransferKey(error: unknown): boolean {
  if (!isApiError(error)) return true;
  if (error.status >= 400 && error.status <= 499) return error.code === 'IDEMPOTENCY_IN_PROGRESS';
  return true;
}

/** The checks of a second review or rejection. */
export function transferDecisionProblem(
  approve: boolean,
  reason: string,
  password: string,
): string | null {
  if (length(reason) < 5 || length(reason) > 2000) return '复核原因需填写 5-2000 个字符';
  if (approve && !PASSWORD.test(password)) return '支付密码必须是 6 位数字';
  return null;
}

/** The checks of setting or resetting the own payment password. */
export function passwordSettingProblem(
  login: string,
  password: string,
  confirmation: string,
): string | null {
  if (!login) return '请输入当前管理员登录密码';
  if (!PASSWORD.test(password)) return '新支付密码必须是 6 位数字';
  if (password !== confirmation) return '两次输入的支付密码不一致';
  return null;
}

/** A pending row: its initiator waits for someone else; another admin may decide. */
export function transferRowState(
  t: Pick<FundTransfer, 'status' | 'initiatedByAdminId'>,
  adminId: string | number | null | undefined,
): 'own' | 'decide' | 'none' {
  if (t.status !== 'PENDING_SECOND') return 'none';
  return adminId !== null && adminId !== undefined && String(adminId) === t.initiatedByAdminId
    ? 'own'
    : 'decide';
}

/** A party as shown: name · provider number, or "平台". */
export function partyLabel(party: TransferParty | null): string {
  if (!party) return '平台';
  return `${party.displayName ?? '—'} · ${party.serviceProviderNo ?? '—'}`;
}

/** The success text of a new transfer, by the state the reply reports. */
export function transferCreatedText(reply: Pick<FundTransfer, 'status'>): string {
  return reply.status === 'PENDING_SECOND'
    ? '划转申请已提交，资金已冻结并等待独立复核'
    : '资金划转已完成';
}
