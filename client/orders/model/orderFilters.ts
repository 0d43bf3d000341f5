// Edited and applied filters of the workbench views and the deep link.
import { putChoice, putText, putTime, type AppliedQuery } from '@/core/list';
import { isOrderStatus } from './orderStatus';

export { clampPage, localToIso, rangeReversed, sameQuery, type AppliedQuery } from '@/core/list';

export interface AllOrdersFilter {
  keyword: string;
  ownerNo: string;
  serviceProviderNo: string;
  gameId: string;
  serviceTypeId: string;
  orderType: 'ALL' | 'STANDARD' | 'CUSTOM';
  status: string;
  /** Local date-and-time values of the picker ("YYYY-MM-DDTHH:mm"), "" when unset. */
  from: string;
  to: string;
}

export const DEFAULT_ALL_FILTER: AllOrdersFilter = {
  keyword: '',
  ownerNo: '',
  serviceProviderNo: '',
  gameId: '',
  serviceTypeId: '',
  orderType: 'ALL',
  status: 'ALL',
  from: '',
  to: '',
};

export function applyAllFilter(filter: AllOrdersFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  putText(query, 'ownerNo', filter.ownerNo);
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putText(query, 'gameId', filter.gameId);
  putText(query, 'serviceTypeId', filter.serviceTypeId);
  putChoice(query, 'orderType', filter.orderType);
  putChoice(query, 'status', filter.status);
  putTime(query, 'from', filter.from);
  putTime(query, 'to', filter.to);
  return query;
}

/**
 * The filter a link such as "?ownerNo=V10001&status=IN_PROGRESS" (or "?serviceProviderNo=D10001")
 * asks for, or null when the link carries no usable number and no known status.
 */
export function deepLinkFilter(search: URLSearchParams): AllOrdersFilter | null {
  if (!search.has('ownerNo') && !search.has('serviceProviderNo') && !search.has('status')) {
    return null;
  }
  const ownerNo = (search.get('ownerNo') ?? '').trim();
  const serviceProviderNo = (search.get('serviceProviderNo') ?? '').trim();
  const rawStatus = search.get('status') ?? '';
  const status = isOrderStatus(rawStatus) ? rawStatus : 'ALL';
  if (ownerNo === '' && serviceProviderNo === '' && status === 'ALL') return null;
  return { ...DEFAULT_ALL_FILTER, ownerNo, serviceProviderNo, status };
}

export interface PendingFilter {
  designated: 'ALL' | 'ONLY';
  gameId: string;
  serviceTypeId: string;
  from: string;
  to: string;
}

export const DEFAULT_PENDING_FILTER: PendingFilter = {
  designated: 'ALL',
  gameId: '',
  serviceTypeId: '',
  from: '',
  to: '',
};

export function applyPendingFilter(filter: PendingFilter): AppliedQuery {
  const query: Record<string, string> = {};
  if (filter.designated === 'ONLY') query.designatedOnly = 'true';
  putText(query, 'gameId', filter.gameId);
  putText(query, 'serviceTypeId', filter.serviceTypeId);
  putTime(query, 'from', filter.from);
  putTime(query, 'to', filter.to);
  return query;
}

export const ANOMALY_TYPES = ['NO_PROGRESS', 'DEADLINE_WARNING', 'OVERDUE'] as const;

export interface AnomalyFilter {
  anomaly: 'ALL' | (typeof ANOMALY_TYPES)[number];
  serviceProviderNo: string;
  gameId: string;
}

export const DEFAULT_ANOMALY_FILTER: AnomalyFilter = {
  anomaly: 'ALL',
  serviceProviderNo: '',
  gameId: '',
};

export function applyAnomalyFilter(filter: AnomalyFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putChoice(query, 'anomaly', filter.anomaly);
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putText(query, 'gameId', filter.gameId);
  return query;
}

/** "订单管理-2026-12-16.xlsx" with the local date of `now`. */
export function exportFileName(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `订单管理-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.xlsx`;
}
