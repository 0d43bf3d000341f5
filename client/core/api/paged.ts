// One page of a list, whatever shape the list operation answers in.
import { clientError } from './errors';

export const PAGE_SIZES = [10, 20, 50] as const;
export const DEFAULT_PAGE_SIZE = 20;

export type PagedResult<T, Extra extends object = Record<string, unknown>> = Extra & {
  items: T[];
  page: number;
  pageSize: number;
  pageCount: number;
  total: number;
  /** The reply's `requestId`, "" when absent. */
  requestId: string;
};

function objectOf(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

function count(value: unknown, fallback: number): number {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) && n >= 0 ? Math.floor(n) : fallback;
}

/**
 * Normalises a list reply:
 * - `{ data: [...], meta: { page, pageSize, pageCount, total, ...extras }, requestId }`
 *   (marketplace lists and the notification centre; extras such as `unreadCount` are kept);
 * - `{ data: { items: [...], page, pageSize?, total, totalPages }, requestId }` (centre modules).
 * Without paging fields the defaults are page 1, page size and total = the number of items,
 * page count 0. Anything that is not a list fails like an unreadable reply.
 */
export function toPagedResult<T, Extra extends object = Record<string, unknown>>(
  envelope: unknown,
): PagedResult<T, Extra> {
  const outer = objectOf(envelope);
  const requestId = typeof outer?.requestId === 'string' ? outer.requestId : '';
  const data = outer?.data;
  if (Array.isArray(data)) {
    const { page, pageSize, pageCount, total, ...extras } = objectOf(outer?.meta) ?? {};
    return {
      ...(extras as Extra),
      items: data as T[],
      page: count(page, 1),
      pageSize: count(pageSize, data.length),
      pageCount: count(pageCount, 0),
      total: count(total, data.length),
      requestId,
    };
  }
  const inner = objectOf(data);
  if (inner && Array.isArray(inner.items)) {
    const items = inner.items as T[];
    const { page, pageSize, total, totalPages, pageCount, ...rest } = inner;
    delete rest.items;
    return {
      ...(rest as Extra),
      items,
      page: count(page, 1),
      pageSize: count(pageSize, items.length),
      pageCount: count(totalPages ?? pageCount, 0),
      total: count(total, items.length),
      requestId,
    };
  }
  throw clientError('network');
}
