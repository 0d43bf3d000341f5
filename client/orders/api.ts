// The order operations the order screens call, and the keys their reads are cached under.
import { request, requestPage, requestReply, type PagedResult } from '@/core/api';
import { listFetcher, type AppliedQuery } from '@/core/list';
import { lookupOrderByNumber, type OrderLookupSource } from './model/orderLookup';
import type { OrderDetail, OrderSummary } from './model/types';
import { FileAccessCache, type AccessGrant } from './evidence/accessAddress';

export const EXPORT_TIMEOUT_MS = 60_000;

/** Cache families: a write that changes orders marks `all` stale, which covers every list. */
export const orderKeys = {
  all: ['orders'] as const,
  list: ['orders', 'list'] as const,
  pending: ['orders', 'pending'] as const,
  anomalies: ['orders', 'anomalies'] as const,
  detail: (orderId: string) => ['orders', 'detail', orderId] as const,
};

export const fetchOrders = listFetcher<OrderSummary>('ordersList');
export const fetchPendingDispatch = listFetcher<OrderSummary>('dispatchPending');
export const fetchAnomalies = listFetcher<OrderSummary>('dispatchMonitor');

export async function fetchOrderDetail(orderId: string, signal?: AbortSignal) {
  const envelope = await request<{ data: OrderDetail }>('ordersGet', {
    params: { orderId },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

/** The spreadsheet of the applied filter, as bytes. */
export async function exportOrders(query: AppliedQuery): Promise<Blob> {
  const reply = await requestReply<Blob>('ordersExport', {
    query,
    encryption: 'auto',
    responseType: 'blob',
    timeout: EXPORT_TIMEOUT_MS,
  });
  return reply.body;
}

export async function revealServiceValue(input: {
  orderId: string;
  valueId: string;
  reason: string;
  expectedVersion: number;
  idempotencyKey: string;
}): Promise<string> {
  const envelope = await request<{ data: { value: string } }>('ordersRevealSensitiveValue', {
    params: { orderId: input.orderId, valueId: input.valueId },
    body: { reason: input.reason, expectedVersion: input.expectedVersion },
    idempotencyKey: input.idempotencyKey,
    encryption: 'auto',
  });
  return envelope.data.value;
}

export async function fetchFileAccess(fileId: string): Promise<AccessGrant> {
  const envelope = await request<{ data: AccessGrant }>('orderFileAccessUrl', {
    params: { fileId },
    encryption: 'auto',
  });
  return envelope.data;
}

/** The window's one cache of file access addresses, shared by every order screen. */
export const fileAccessCache = new FileAccessCache(fetchFileAccess);

/** The order lookup by number over the list and detail operations. */
export const orderLookupSource: OrderLookupSource = {
  listPage: (query) =>
    requestPage<OrderSummary>('ordersList', { query, encryption: 'auto' }) as Promise<
      PagedResult<OrderSummary>
    >,
  detail: (documentId) => fetchOrderDetail(documentId),
};

export function findOrderByNumber(orderNo: string): Promise<OrderDetail> {
  return lookupOrderByNumber(orderNo, orderLookupSource);
}
