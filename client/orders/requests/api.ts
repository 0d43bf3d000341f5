// The request queues' reads and commands.
import { request, requestPage, type PagedResult } from '@/core/api';
import type { AppliedQuery, Paging } from '@/core/list';
import { findOrderByNumber } from '../api';
import type {
  CollaborationRequest,
  OwnerReassignmentRequest,
  ServiceProviderChangeRequest,
} from '../model/types';

export { requestKeys } from '../dispatch/api';

type ListKey =
  | 'dispatchOwnerReassignmentRequests'
  | 'dispatchServiceProviderChangeRequests'
  | 'dispatchCollaborationRequests';

/**
 * A queue reader: a typed order number is first resolved by the lookup (once per number, so a
 * reload after it succeeded reads only the list), then the list is read by the order's id.
 */
export function requestFetcher<T>(key: ListKey) {
  const resolved = new Map<string, string>();
  return async (query: AppliedQuery, paging: Paging, signal?: AbortSignal) => {
    const { orderNo, ...rest } = query as Record<string, string>;
    let orderId: string | undefined;
    if (orderNo) {
      orderId = resolved.get(orderNo);
      if (!orderId) {
        orderId = (await findOrderByNumber(orderNo)).documentId;
        resolved.set(orderNo, orderId);
      }
    }
    return requestPage<T>(key, {
      query: { ...rest, ...(orderId ? { orderId } : {}), ...paging },
      encryption: 'auto',
      signal,
    }) as Promise<PagedResult<T>>;
  };
}

export async function decideOwnerRequest(
  input: { id: string; expectedVersion: number; decision: string; reason: string },
  idempotencyKey: string,
): Promise<OwnerReassignmentRequest> {
  const envelope = await request<{ data: OwnerReassignmentRequest }>(
    'dispatchOwnerReassignmentDecision',
    {
      params: { requestId: input.id },
      body: {
        expectedVersion: input.expectedVersion,
        decision: input.decision,
        reason: input.reason,
      },
      idempotencyKey,
      encryption: 'auto',
    },
  );
  return envelope.data;
}

export async function fetchChangeRequest(
  id: string,
  signal?: AbortSignal,
): Promise<ServiceProviderChangeRequest> {
  const envelope = await request<{ data: ServiceProviderChangeRequest }>(
    'dispatchServiceProviderChangeRequest',
    { params: { requestId: id }, encryption: 'auto', signal },
  );
  return envelope.data;
}

export async function forceChangeRequest(
  input: { id: string; expectedVersion: number; decision: string; reason: string },
  idempotencyKey: string,
): Promise<ServiceProviderChangeRequest> {
  const envelope = await request<{ data: ServiceProviderChangeRequest }>(
    'dispatchForceChangeRequest',
    {
      params: { requestId: input.id },
      body: {
        expectedVersion: input.expectedVersion,
        decision: input.decision,
        reason: input.reason,
      },
      idempotencyKey,
      encryption: 'auto',
    },
  );
  return envelope.data;
}

export async function createChangeRequest(
  input: {
    orderId: string;
    proposedServiceProviderId: string;
    reason: string;
    proposedDeadlineAt: string | null;
    expectedVersion: number;
  },
  idempotencyKey: string,
): Promise<ServiceProviderChangeRequest> {
  const { orderId, ...body } = input;
  const envelope = await request<{ data: ServiceProviderChangeRequest }>(
    'dispatchCreateChangeRequest',
    { params: { orderId }, body, idempotencyKey, encryption: 'auto' },
  );
  return envelope.data;
}

export async function fetchCollaborationRequest(
  id: string,
  signal?: AbortSignal,
): Promise<CollaborationRequest> {
  const envelope = await request<{ data: CollaborationRequest }>('dispatchCollaborationRequest', {
    params: { requestId: id },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

/** An approval without a note sends no `reason`. */
export async function decideCollaborationRequest(
  input: { id: string; expectedVersion: number; decision: 'APPROVE' | 'REJECT'; reason: string },
  idempotencyKey: string,
): Promise<CollaborationRequest> {
  const body: Record<string, unknown> = {
    decision: input.decision,
    expectedVersion: input.expectedVersion,
  };
  if (input.reason) body.reason = input.reason;
  const envelope = await request<{ data: CollaborationRequest }>(
    'dispatchCollaborationRequestDecision',
    { params: { requestId: input.id }, body, idempotencyKey, encryption: 'auto' },
  );
  return envelope.data;
}
