// The operations center's operations and the keys their reads are cached under.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';

export interface BusinessUser {
  businessNo: string;
  accountType: string;
  blocked?: boolean;
  orderCount?: number;
  activeOrderCount?: number;
  profile: Record<string, unknown> & { displayName?: string };
}

export interface DeadEvent {
  documentId: string;
  eventId?: string | null;
  eventType: string;
  eventLabel?: string | null;
  aggregateType: string;
  aggregateLabel?: string | null;
  aggregateBusinessNo?: string | null;
  status: string;
  attempts?: number | null;
  failureSummary?: string | null;
  failureCode?: string | null;
  createdAt: string;
  updatedAt?: string | null;
}

export const operationsKeys = {
  all: ['operations'] as const,
  user: (businessNo: string) => ['operations', 'user', businessNo] as const,
  dead: ['operations', 'deadEvents'] as const,
};

export async function lookUpUser(businessNo: string, signal?: AbortSignal): Promise<BusinessUser> {
  const reply = await request<{ data: BusinessUser }>('userLookup', {
    params: { businessNo },
    encryption: 'auto',
    signal,
  });
  return reply.data;
}

export const fetchDeadEvents = listFetcher<DeadEvent>('outboxDeadList');

export function retryEvent(input: { documentId: string; reason: string }, idempotencyKey: string) {
  return request('outboxRetry', {
    params: { eventId: input.documentId },
    body: { reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
}
