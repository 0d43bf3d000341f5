// Who the dialog offers as target, which approved change requests fit, who may be removed.
import type { DispatchAction } from '../../model/orderActions';
import type {
  DispatchCandidate,
  OrderDetail,
  Participant,
  ServiceProviderChangeRequest,
  ServiceProviderOption,
} from '../../model/types';

export interface TargetOption {
  value: string;
  label: string;
  description: string;
  disabled: boolean;
  designated: boolean;
}

function ratingPart(rating: string | null | undefined, completed: number | null | undefined) {
  return `⭐ ${rating ?? '—'} (${completed ?? 0}单完工)`;
}

/**
 * The "目标打手" options: every provider (reassignment leaves out the order's active
 * participants and its assigned provider), the designated provider first; only candidates may
 * be chosen.
 */
export function targetOptions(input: {
  action: DispatchAction;
  providers: readonly ServiceProviderOption[];
  candidates: readonly DispatchCandidate[];
  order: Pick<OrderDetail, 'designatedServiceProvider' | 'assignedServiceProvider'> & {
    serviceProviderParticipants?: readonly Participant[] | null;
  };
}): TargetOption[] {
  const { action, providers, candidates, order } = input;
  const byId = new Map(candidates.map((c) => [c.serviceProvider.documentId, c]));
  const excluded = new Set<string>();
  if (action === 'reassign') {
    for (const p of order.serviceProviderParticipants ?? []) {
      if (p.status === 'ACTIVE' && p.serviceProvider) excluded.add(p.serviceProvider.documentId);
    }
    if (order.assignedServiceProvider) excluded.add(order.assignedServiceProvider.documentId);
  }
  const designatedId = order.designatedServiceProvider?.documentId ?? null;
  const options = providers
    .filter((p) => !excluded.has(p.documentId))
    .map((p): TargetOption => {
      const candidate = byId.get(p.documentId);
      const rating = ratingPart(
        candidate?.serviceProvider.averageRating ?? p.averageRating,
        candidate?.serviceProvider.completedOrderCount ?? p.completedOrderCount,
      );
      return {
        value: p.documentId,
        label: `${p.displayName} · ${p.serviceProviderNo}`,
        description: candidate
          ? `可派单 · ${candidate.activeOrderCount} 个进行中 · ${rating}`
          : `${p.availableForBooking ? '当前订单不可派' : '暂不可接单'} · ${rating}`,
        disabled: !candidate,
        designated: p.documentId === designatedId,
      };
    });
  const designated = options.filter((o) => o.designated);
  return [...designated, ...options.filter((o) => !o.designated)];
}

/** An approval the first dispatch may use: APPROVED and forced or not yet expired. */
export function changeApprovalUsable(request: ServiceProviderChangeRequest, now: number): boolean {
  if (request.status !== 'APPROVED') return false;
  if (request.forcedAt) return true;
  const expires = request.expiresAt ? Date.parse(request.expiresAt) : Number.NaN;
  return Number.isFinite(expires) && expires > now;
}

/** The order's usable approvals that propose `targetId`. */
export function usableChangeRequests(
  requests: readonly ServiceProviderChangeRequest[],
  orderId: string,
  targetId: string | null,
  now: number,
): ServiceProviderChangeRequest[] {
  if (!targetId) return [];
  return requests.filter(
    (r) =>
      (r.orderId === orderId || r.order?.documentId === orderId) &&
      r.proposedServiceProvider?.documentId === targetId &&
      changeApprovalUsable(r, now),
  );
}

/**
 * The linked request after the usable set changed: the only usable one is chosen by itself, a
 * choice that is no longer usable is cleared.
 */
export function settleLinkedRequest(
  chosen: string | null,
  usable: readonly ServiceProviderChangeRequest[],
): string | null {
  if (usable.length === 1) return usable[0]!.documentId;
  if (chosen && usable.some((r) => r.documentId === chosen)) return chosen;
  return null;
}

/** Active collaborators that are not the lead. */
export function removableParticipants(participants: readonly Participant[] | null | undefined) {
  return (participants ?? []).filter(
    (p): p is Participant & { serviceProvider: NonNullable<Participant['serviceProvider']> } =>
      p.status === 'ACTIVE' && !p.isLead && p.serviceProvider !== null,
  );
}
