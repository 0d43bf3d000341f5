// Edited and applied filters of the workbench views, the deep link and the page rules.
import { isRangeInvalid, parseDate, parseTime } from '@/core/datepicker/values';
import { isOrderStatus } from './orderStatus';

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

/** Query fields actually in force: trimmed, empty and "ALL" left out, times in UTC. */
export type AppliedQuery = Readonly<Record<string, string>>;

/**
 * A local picker value as an ISO UTC instant, read as the picker reads it (a day that does not
 * exist is no value, an impossible time is midnight); null when it holds no date and time.
 */
export function localToIso(value: string): string | null {
  const date = parseDate(value.trim());
  const time = parseTime(value.trim());
  if (!date || !time) return null;
  const [y = 0, mo = 1, d = 1] = date.split('-').map(Number);
  const [h = 0, mi = 0] = time.split(':').map(Number);
  return new Date(y, mo - 1, d, h, mi).toISOString();
}

/** True when both ends are set and the start lies after the end, as the picker judges it. */
export function rangeReversed(from: string, to: string): boolean {
  return isRangeInvalid({ start: from, end: to });
}

/** A typed field: trimmed, left out when empty. Typed text is never a select's "ALL". */
function putText(target: Record<string, string>, key: string, value: string | null | undefined) {
  const trimmed = value?.trim();
  if (trimmed) target[key] = trimmed;
}

/** A select: left out when it stands on "ALL". */
function putChoice(target: Record<string, string>, key: string, value: string) {
  if (value !== 'ALL') target[key] = value;
}

export function applyAllFilter(filter: AllOrdersFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  putText(query, 'ownerNo', filter.ownerNo);
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putText(query, 'gameId', filter.gameId);
  putText(query, 'serviceTypeId', filter.serviceTypeId);
  putChoice(query, 'orderType', filter.orderType);
  putChoice(query, 'status', filter.status);
  putText(query, 'from', filter.from ? localToIso(filter.from) : null);
  putText(query, 'to', filter.to ? localToIso(filter.to) : null);
  return query;
}

export function sameQuery(a: AppliedQuery, b: AppliedQuery): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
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

/** The page to show after a reply: beyond a known last page moves to it. */
export function clampPage(page: number, pageCount: number): number {
  return pageCount > 0 && page > pageCount ? pageCount : page;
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
  putText(query, 'from', filter.from ? localToIso(filter.from) : null);
  putText(query, 'to', filter.to ? localToIso(filter.to) : null);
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
