// Texts of the order table's cells, kept apart from the markup so the rules can be tested.
import { formatMinorAmountWithoutSymbol } from '@/core/money';
import type { OrderOwner, OrderSummary, ServiceProviderRef } from './types';
import { pathTo } from '@/core/shell/routeTable';

/** "¥" and the amount; a missing or non-integer amount reads "¥—". */
export function amountText(amountMinor: string | null | undefined): string {
  return `¥${formatMinorAmountWithoutSymbol(amountMinor)}`;
}

/** The first present deadline, order deadline before service deadline. */
export function orderDeadline(
  order: Pick<OrderSummary, 'deadlineAt' | 'serviceDeadlineAt'>,
): string | null {
  return order.deadlineAt || order.serviceDeadlineAt || null;
}

export function serviceLabel(order: Pick<OrderSummary, 'serviceTypeName' | 'packageName'>): {
  text: string;
  unbound: boolean;
} {
  const name = order.serviceTypeName?.trim() || order.packageName?.trim();
  return name ? { text: name, unbound: false } : { text: '标准服务', unbound: true };
}

export function ownerName(owner: OrderOwner | null | undefined): string {
  return owner?.nickname?.trim() || owner?.displayName?.trim() || '未知客户';
}

/** First character of a name for an avatar without picture. */
export function initialOf(name: string | null | undefined, fallback: string): string {
  const trimmed = name?.trim();
  return trimmed ? Array.from(trimmed)[0]! : fallback;
}

export type ProviderArrangement =
  | { kind: 'same'; provider: ServiceProviderRef }
  | {
      kind: 'split';
      designated: ServiceProviderRef | null;
      assigned: ServiceProviderRef | null;
    };

export function providerArrangement(
  order: Pick<OrderSummary, 'designatedServiceProvider' | 'assignedServiceProvider'>,
): ProviderArrangement {
  const designated = order.designatedServiceProvider ?? null;
  const assigned = order.assignedServiceProvider ?? null;
  if (designated && assigned && designated.documentId === assigned.documentId) {
    return { kind: 'same', provider: assigned };
  }
  return { kind: 'split', designated, assigned };
}

/** Rating shown for a provider; an absent rating counts as the full 5.00. */
export function ratingText(rating: string | null | undefined): string {
  const n = rating === null || rating === undefined || rating === '' ? NaN : Number(rating);
  return Number.isFinite(n) ? n.toFixed(2) : '5.00';
}

export function detailRoute(documentId: string): string {
  return pathTo('/order-operations/orders/:orderId', { orderId: documentId });
}
