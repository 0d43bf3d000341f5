import { describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api/paged';
import {
  LOOKUP_AMBIGUOUS,
  LOOKUP_EMPTY,
  LOOKUP_NOT_FOUND,
  lookupOrderByNumber,
  type OrderLookupSource,
} from './orderLookup';
import type { OrderDetail } from './types';

type Row = { documentId: string; orderNo: string };

function source(pages: Row[][]) {
  const listPage = vi.fn(async ({ page }: { page: number }): Promise<PagedResult<Row>> => ({
    items: pages[page - 1] ?? [],
    page,
    pageSize: 100,
    pageCount: pages.length,
    total: pages.flat().length,
    requestId: '',
  }));
  const detail = vi.fn(async (documentId: string) => ({ documentId }) as OrderDetail);
  return { listPage, detail } satisfies OrderLookupSource;
}

describe('order lookup by number', () => {
  it('matches trimmed, case-insensitively, and reads the match in full', async () => {
    const s = source([
      [
        { documentId: 'a', orderNo: 'KR20261216001X' },
        { documentId: 'b', orderNo: 'KR20261216001X9' },
      ],
    ]);
    await expect(lookupOrderByNumber('  kr20261216001x ', s)).resolves.toEqual({ documentId: 'a' });
    expect(s.listPage).toHaveBeenCalledWith({ orderNo: 'kr20261216001x', page: 1, pageSize: 100 });
    expect(s.detail).toHaveBeenCalledWith('a');
  });

  it('walks every page in turn', async () => {
    const s = source([
      [{ documentId: 'x', orderNo: 'KR1-0' }],
      [],
      [{ documentId: 'c', orderNo: 'KR1' }],
    ]);
    await expect(lookupOrderByNumber('KR1', s)).resolves.toEqual({ documentId: 'c' });
    expect(s.listPage.mock.calls.map(([q]) => q.page)).toEqual([1, 2, 3]);
  });

  it.each([
    { name: 'empty input', typed: '  ', pages: [[]], message: LOOKUP_EMPTY },
    {
      name: 'no match',
      typed: 'KR9',
      pages: [[{ documentId: 'a', orderNo: 'KR90' }]],
      message: LOOKUP_NOT_FOUND,
    },
    {
      name: 'two matches in one page',
      typed: 'KR1',
      pages: [
        [
          { documentId: 'a', orderNo: 'KR1' },
          { documentId: 'b', orderNo: 'kr1' },
        ],
      ],
      message: LOOKUP_AMBIGUOUS,
    },
    {
      name: 'a shared number on different pages',
      typed: 'KR1',
      pages: [[{ documentId: 'a', orderNo: 'KR1' }], [{ documentId: 'b', orderNo: 'KR1' }]],
      message: LOOKUP_AMBIGUOUS,
    },
  ])('fails on $name', async ({ typed, pages, message }) => {
    const s = source(pages);
    await expect(lookupOrderByNumber(typed, s)).rejects.toThrow(message);
    expect(s.detail).not.toHaveBeenCalled();
  });

  it('accepts the same order listed again on a later page', async () => {
    const s = source([
      [{ documentId: 'a', orderNo: 'KR1' }],
      [{ documentId: 'a', orderNo: 'KR1' }],
    ]);
    await expect(lookupOrderByNumber('KR1', s)).resolves.toEqual({ documentId: 'a' });
  });
});
