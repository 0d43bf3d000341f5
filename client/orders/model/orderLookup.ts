// Finds the one order an operator means by a typed order number.
import type { PagedResult } from '@/core/api/paged';
import type { OrderDetail, OrderSummary } from './types';

export const LOOKUP_EMPTY = '请输入订单编号';
export const LOOKUP_AMBIGUOUS = '订单编号匹配到多条订单，请联系管理员检查编号唯一性';
export const LOOKUP_NOT_FOUND = '未找到该订单编号，请核对后重试';
export const LOOKUP_PAGE_SIZE = 100;

export class OrderLookupError extends Error {
  override readonly name = 'OrderLookupError';
}

export interface OrderLookupSource {
  listPage(query: {
    orderNo: string;
    page: number;
    pageSize: number;
  }): Promise<PagedResult<Pick<OrderSummary, 'documentId' | 'orderNo'>>>;
  detail(documentId: string): Promise<OrderDetail>;
}

const normalise = (text: string) => text.trim().toLocaleLowerCase('en-US');

/**
 * Walks the list pages one after another: the server's number filter may be a partial match,
 * so every page is checked for exact matches and a duplicate on a later page still counts.
 */
export async function lookupOrderByNumber(
  typed: string,
  source: OrderLookupSource,
): Promise<OrderDetail> {
  const orderNo = typed.trim();
  if (!orderNo) throw new OrderLookupError(LOOKUP_EMPTY);
  const wanted = normalise(orderNo);
  let found: string | null = null;
  let pageCount = 1;
  for (let page = 1; page <= pageCount; page += 1) {
    const result = await source.listPage({ orderNo, page, pageSize: LOOKUP_PAGE_SIZE });
    pageCount = result.pageCount;
    const matches = result.items.filter(
      (item) => typeof item.orderNo === 'string' && normalise(item.orderNo) === wanted,
    );
    if (matches.length > 1) throw new OrderLookupError(LOOKUP_AMBIGUOUS);
    const [match] = matches;
    if (match) {
      if (found !== null && found !== match.documentId) {
        throw new OrderLookupError(LOOKUP_AMBIGUOUS);
      }
      found = match.documentId;
    }
  }
  if (found === null) throw new OrderLookupError(LOOKUP_NOT_FOUND);
  return source.detail(found);
}
