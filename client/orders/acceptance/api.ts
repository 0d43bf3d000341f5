// The customer-acceptance operations and the keys their queues are cached under.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { BusinessFile, OrderSummary } from '../model/types';
import type { ReviewBody } from './model/completionReview';
import type { ArbitrationDecision } from './model/arbitration';

/** A submission waiting for the first check (also what the order detail hands over). */
export interface PendingCompletion {
  documentId: string;
  submissionNo: string;
  attemptNo?: number | null;
  status?: string | null;
  description?: string | null;
  evidence?: BusinessFile[] | null;
  submittedAt?: string | null;
  orderId: string;
  orderNo?: string | null;
  orderVersion?: number | null;
  game?: { documentId?: string | null; name?: string | null } | null;
  serviceProvider?: { displayName?: string | null; serviceProviderNo?: string | null } | null;
}

export const acceptanceKeys = {
  all: ['acceptance'] as const,
  pending: ['acceptance', 'pending'] as const,
  arbitration: ['acceptance', 'arbitration'] as const,
};

export const fetchPendingCompletions = listFetcher<PendingCompletion>('acceptancePending');
export const fetchArbitrationOrders = listFetcher<OrderSummary>('ordersList');

export async function reviewCompletion(
  input: { submissionId: string; body: ReviewBody },
  idempotencyKey: string,
): Promise<void> {
  await request('acceptanceReview', {
    params: { submissionId: input.submissionId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function arbitrateOrder(
  input: {
    orderId: string;
    decision: ArbitrationDecision;
    reason: string;
    expectedVersion: number;
  },
  idempotencyKey: string,
): Promise<void> {
  await request('acceptanceArbitrate', {
    params: { orderId: input.orderId },
    body: {
      decision: input.decision,
      reason: input.reason,
      expectedVersion: input.expectedVersion,
    },
    idempotencyKey,
    encryption: 'auto',
  });
}
