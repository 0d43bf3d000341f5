import { describe, expect, it } from 'vitest';
import { toPagedResult } from './paged';

describe('list replies as one page', () => {
  it.each([
    [
      'data and meta, with extras',
      {
        data: [{ id: 1 }],
        meta: { page: 2, pageSize: 20, pageCount: 3, total: 41, unreadCount: 4 },
        requestId: 'r1',
      },
      {
        items: [{ id: 1 }],
        page: 2,
        pageSize: 20,
        pageCount: 3,
        total: 41,
        unreadCount: 4,
        requestId: 'r1',
      },
    ],
    [
      'data without meta',
      { data: [{ id: 1 }, { id: 2 }] },
      {
        items: [{ id: 1 }, { id: 2 }],
        page: 1,
        pageSize: 2,
        pageCount: 0,
        total: 2,
        requestId: '',
      },
    ],
    [
      'items, page, total and totalPages inside data',
      { data: { items: [{ id: 'a' }], page: 3, total: 21, totalPages: 3 }, requestId: 'r2' },
      { items: [{ id: 'a' }], page: 3, pageSize: 1, pageCount: 3, total: 21, requestId: 'r2' },
    ],
    [
      'numbers sent as text',
      { data: [], meta: { page: '1', pageSize: '50', pageCount: '0', total: '0' } },
      { items: [], page: 1, pageSize: 50, pageCount: 0, total: 0, requestId: '' },
    ],
  ])('reads %s', (_name, envelope, expected) => {
    expect(toPagedResult(envelope)).toEqual(expected);
  });

  it.each([
    ['a record', { data: { id: 1 } }],
    ['no envelope', 'text'],
    ['nothing', undefined],
  ])('refuses %s', (_name, envelope) => {
    expect(() => toPagedResult(envelope)).toThrow(
      expect.objectContaining({ code: 'NETWORK_ERROR' }),
    );
  });
});
