// Edited and applied filters of the workbench views, the deep link and the page rules.
import { isOrderStatus } from './orderStatus';

export interface AllOrdersFilter {
  keyword: string;
  ownerNo: string;
  serviceProviderNo: string;
  gameId: string;
  serviceTypeId: string;
  orderType: 'ALL' | 'STANDARD' | 'CUSTOM';
  status: string;
  /** Local date-and-time values of the picker ("YYYY-MM-DD HH:mm"), "" when unset. */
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

const LOCAL_TIME = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?$/;

/** A local picker value as an ISO UTC instant; null when it is not one. */
export function localToIso(value: string): string | null {
  const m = LOCAL_TIME.exec(value.trim());
  if (!m) return null;
  const [, y, mo, d, h, mi, s] = m;
  const date = new Date(
    Number(y),
    Number(mo) - 1,
    Number(d),
    Number(h),
    Number(mi),
    Number(s ?? 0),
  );
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}

/** True when both ends are set and the start lies after the end. */
export function rangeReversed(from: string, to: string): boolean {
  const a = from ? localToIso(from) : null;
  const b = to ? localToIso(to) : null;
  return a !== null && b !== null && a > b;
}

function put(target: Record<string, string>, key: string, value: string | null | undefined) {
  const trimmed = value?.trim();
  if (trimmed && trimmed !== 'ALL') target[key] = trimmed;
}

export function applyAllFilter(filter: AllOrdersFilter): AppliedQuery {
  const query: Record<string, string> = {};
  put(query, 'keyword', filter.keyword);
  put(query, 'ownerNo', filter.ownerNo);
  put(query, 'serviceProviderNo', filter.serviceProviderNo);
  put(query, 'gameId', filter.gameId);
  put(query, 'serviceTypeId', filter.serviceTypeId);
  put(query, 'orderType', filter.orderType);
  put(query, 'status', filter.status);
  put(query, 'from', filter.from ? localToIso(filter.from) : null);
  put(query, 'to', filter.to ? localToIso(filter.to) : null);
  return query;
}

export function sameQuery(a: AppliedQuery, b: AppliedQuery): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

/**
 * The filter a link such as "?ownerNo=V10001&status=IN_PROGRESS" asks for, or null when the
 * link carries neither a usable owner number nor a known status.
 */
export function deepLinkFilter(search: URLSearchParams): AllOrdersFilter | null {
  if (!search.has('ownerNo') && !search.has('status')) return null;
  const ownerNo = (search.get('ownerNo') ?? '').trim();
  const rawStatus = search.get('status') ?? '';
  const status = isOrderStatus(rawStatus) ? rawStatus : 'ALL';
  if (ownerNo === '' && status === 'ALL') return null;
  return { ...DEFAULT_ALL_FILTER, ownerNo, status };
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
  put(query, 'gameId', filter.gameId);
  put(query, 'serviceTypeId', filter.serviceTypeId);
  put(query, 'from', filter.from ? localToIso(filter.from) : null);
  put(query, 'to', filter.to ? localToIso(filter.to) : null);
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
  put(query, 'anomaly', filter.anomaly);
  put(query, 'serviceProviderNo', filter.serviceProviderNo);
  put(query, 'gameId', filter.gameId);
  return query;
}

/** "订单管理-2026-12-16.xlsx" with the local date of `now`. */
export function exportFileName(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `订单管理-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.xlsx`;
}
