// The payment center's operations, records and the keys their reads are cached under.
import { useQuery } from '@tanstack/react-query';
import { request, requestPage } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { TransferBody } from './model/transferRules';

/** Who asked or paid: shown as the business number, else the user name, else "—". */
export interface PartyRef {
  businessNo?: string | null;
  username?: string | null;
  accountType?: string | null;
}

export interface Withdrawal {
  documentId: string;
  withdrawalNo: string;
  status: string;
  approvalMode: string;
  approvalStage: string | null;
  requester: PartyRef | null;
  account: { accountNo?: string | null } | null;
  ownerType: string;
  amountMinor: string;
  feeAmountMinor: string;
  feeRateBpsSnapshot: number;
  netAmountMinor: string;
  payoutIdentityMasked: string;
  requestedAt: string | null;
  reviewedAt: string | null;
  firstApprovedByNameSnapshot: string | null;
  firstApprovedAt: string | null;
  secondApprovedByNameSnapshot: string | null;
  secondApprovedAt: string | null;
  reviewedByNameSnapshot: string | null;
  reviewNote: string | null;
  paidAt: string | null;
  failedAt: string | null;
  channelTransferNo: string | null;
  failureCode: string | null;
  failureMessage: string | null;
  version: number;
}

export interface TransferParty {
  displayName: string | null;
  serviceProviderNo: string | null;
  accountNo: string;
}

export interface FundTransfer {
  documentId: string;
  transferNo: string;
  source: TransferParty;
  destination: TransferParty | null;
  destinationType: string;
  amountMinor: string;
  dualApprovalThresholdMinorSnapshot: string;
  status: string;
  reason: string;
  decisionReason: string | null;
  initiatedByAdminId: string;
  initiatedByAdminName: string;
  initiatedAt: string;
  reviewedByAdminName: string | null;
  version: number;
}

export interface PaymentPasswordStatus {
  configured: boolean;
  lockedUntil: string | null;
}

export interface PaymentOrder {
  documentId: string;
  paymentNo: string;
  status: string;
  scene: string;
  subjectSnapshot: string;
  order: { orderNo: string; title: string } | null;
  payer: PartyRef | null;
  requestedChannel: string;
  channel: string;
  totalAmountMinor: string;
  amountMinor: string;
  balanceAmountMinor: string;
  externalAmountMinor: string;
  refundedAmountMinor: string;
  currency: string;
  initiatedAt: string | null;
  expiresAt: string | null;
  paidAt: string | null;
  closedAt: string | null;
  lastRefundedAt: string | null;
  lastNotifiedAt: string | null;
  notifyCount: number;
  availableActions: string[];
  channelTradeNo: string | null;
  failureCode: string | null;
  failureMessage: string | null;
}

export interface LedgerEntry {
  entryNo: string;
  entryType: string;
  description: string;
  account: { accountId?: string; accountNo: string; ownerType: string } | null;
  availableDeltaMinor: string;
  frozenDeltaMinor: string;
  availableBalanceAfterMinor: string;
  frozenBalanceAfterMinor: string;
  businessType: string;
  businessNo: string;
  occurredAt: string;
}

export interface CommissionPlan {
  documentId: string;
  planCode: string;
  name: string;
  rateBps: number;
  status: string;
  isDefault: boolean;
  version: number;
}

export interface CommissionBinding {
  serviceProviderId: string;
  serviceProviderNo: string;
  displayName: string;
  bindingType: string;
  commissionRatePlan: CommissionPlan | null;
  effectivePlan: CommissionPlan | null;
  profileVersion: number;
}

export interface ProviderChoice {
  documentId: string;
  serviceProviderNo: string;
  displayName: string;
}

/** Every payment-center read sits under `all`: a write marks the whole family stale. */
export const paymentKeys = {
  all: ['paymentCenter'] as const,
  withdrawals: ['paymentCenter', 'withdrawals'] as const,
  transfers: ['paymentCenter', 'transfers'] as const,
  password: ['paymentCenter', 'password'] as const,
  paymentOrders: ['paymentCenter', 'paymentOrders'] as const,
  ledger: ['paymentCenter', 'ledger'] as const,
  plans: ['paymentCenter', 'plans'] as const,
  planChoices: (status: string) => ['paymentCenter', 'planChoices', status] as const,
  bindings: ['paymentCenter', 'bindings'] as const,
  providers: ['paymentCenter', 'providers'] as const,
};

export const fetchWithdrawals = listFetcher<Withdrawal>('paymentWithdrawalsList');
export const fetchTransfers = listFetcher<FundTransfer>('paymentFundTransfersList');
export const fetchPaymentOrders = listFetcher<PaymentOrder>('paymentOrdersList');
export const fetchLedger = listFetcher<LedgerEntry>('paymentLedgerList');
export const fetchPlans = listFetcher<CommissionPlan>('serviceProviderCommissionPlansList');
export const fetchBindings = listFetcher<CommissionBinding>(
  'serviceProviderCommissionBindingsList',
);

type Envelope<T> = { data: T };

export type WithdrawalDecision = 'approve' | 'second-approve' | 'reject';

const DECISION_KEYS = {
  approve: 'paymentWithdrawalsApprove',
  'second-approve': 'paymentWithdrawalsSecondApprove',
  reject: 'paymentWithdrawalsReject',
} as const;

export async function decideWithdrawal(
  input: { id: string; action: WithdrawalDecision; body: Record<string, unknown> },
  idempotencyKey: string,
): Promise<Withdrawal> {
  const reply = await request<Envelope<Withdrawal>>(DECISION_KEYS[input.action], {
    params: { documentId: input.id },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
  return reply.data;
}

export async function createTransfer(
  body: TransferBody,
  idempotencyKey: string,
): Promise<FundTransfer> {
  const reply = await request<Envelope<FundTransfer>>('paymentFundTransferCreate', {
    body,
    idempotencyKey,
    encryption: 'auto',
  });
  return reply.data;
}

export async function decideTransfer(
  input: { id: string; approve: boolean; body: Record<string, unknown> },
  idempotencyKey: string,
): Promise<FundTransfer> {
  const reply = await request<Envelope<FundTransfer>>(
    input.approve ? 'paymentFundTransferSecondApprove' : 'paymentFundTransferReject',
    { params: { documentId: input.id }, body: input.body, idempotencyKey, encryption: 'auto' },
  );
  return reply.data;
}

export async function setPaymentPassword(
  body: {
    currentAdminPassword: string;
    paymentPassword: string;
    paymentPasswordConfirmation: string;
  },
  idempotencyKey: string,
): Promise<PaymentPasswordStatus> {
  const reply = await request<Envelope<PaymentPasswordStatus>>('paymentPasswordUpdate', {
    body,
    idempotencyKey,
    encryption: 'auto',
  });
  return reply.data;
}

export async function savePlan(
  input: { id: string | null; body: Record<string, unknown> },
  idempotencyKey: string,
): Promise<CommissionPlan> {
  const reply = input.id
    ? await request<Envelope<CommissionPlan>>('paymentCommissionRatePlanUpdate', {
        params: { documentId: input.id },
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      })
    : await request<Envelope<CommissionPlan>>('paymentCommissionRatePlanCreate', {
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      });
  return reply.data;
}

export async function changeBinding(
  input: { providerId: string; planId: string; reason: string; expectedVersion: number },
  idempotencyKey: string,
): Promise<CommissionBinding> {
  const reply = await request<Envelope<CommissionBinding>>(
    'serviceProviderCommissionBindingUpdate',
    {
      params: { serviceProviderId: input.providerId },
      body: { planId: input.planId, reason: input.reason, expectedVersion: input.expectedVersion },
      idempotencyKey,
      encryption: 'auto',
    },
  );
  return reply.data;
}

/** The signed-in admin's payment password; read only by those who may transfer or set it. */
export function usePaymentPasswordStatus(enabled: boolean) {
  return useQuery({
    queryKey: paymentKeys.password,
    queryFn: async ({ signal }) =>
      (
        await request<Envelope<PaymentPasswordStatus>>('paymentPasswordStatus', {
          encryption: 'auto',
          signal,
        })
      ).data,
    enabled,
    staleTime: 30_000,
    meta: { suppressGlobalError: true },
  });
}

const PROVIDER_PAGE = 100;

/** Every provider for the choices: page 1, then the other pages side by side. */
export async function fetchAllProviders(signal?: AbortSignal): Promise<ProviderChoice[]> {
  const read = (page: number) =>
    requestPage<ProviderChoice>('serviceProvidersOptions', {
      query: { page, pageSize: PROVIDER_PAGE },
      encryption: 'auto',
      signal,
    });
  const first = await read(1);
  const rest = await Promise.all(
    Array.from({ length: Math.max(0, first.pageCount - 1) }, (_, i) => read(i + 2)),
  );
  return [first, ...rest].flatMap((page) => page.items);
}

export function useProviderChoices(enabled: boolean) {
  return useQuery({
    queryKey: paymentKeys.providers,
    queryFn: ({ signal }) => fetchAllProviders(signal),
    enabled,
    staleTime: 60_000,
    meta: { suppressGlobalError: true },
  });
}

/** Page 1 of the plans with 100 per page, all or only the enabled ones. */
export function usePlanChoices(status: 'ALL' | 'ENABLED', enabled = true) {
  return useQuery({
    queryKey: paymentKeys.planChoices(status),
    queryFn: async ({ signal }) =>
      (await fetchPlans(status === 'ENABLED' ? { status } : {}, { page: 1, pageSize: 100 }, signal))
        .items,
    enabled,
  });
}
