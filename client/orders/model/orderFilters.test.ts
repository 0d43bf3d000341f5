import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  applyAllFilter,
  applyAnomalyFilter,
  applyPendingFilter,
  clampPage,
  deepLinkFilter,
  DEFAULT_ALL_FILTER,
  exportFileName,
  localToIso,
  rangeReversed,
  sameQuery,
} from './orderFilters';

describe('deep link', () => {
  it.each([
    { search: 'ownerNo=%20V10001%20&status=IN_PROGRESS', ownerNo: 'V10001', status: 'IN_PROGRESS' },
    { search: 'ownerNo=V10001&status=BOGUS', ownerNo: 'V10001', status: 'ALL' },
    { search: 'status=COMPLETED', ownerNo: '', status: 'COMPLETED' },
    { search: 'serviceProviderNo=%20D20001', serviceProviderNo: 'D20001', status: 'ALL' },
  ])('?$search filters on its numbers and status', ({ search, status, ...numbers }) => {
    expect(deepLinkFilter(new URLSearchParams(search))).toEqual({
      ...DEFAULT_ALL_FILTER,
      ownerNo: '',
      serviceProviderNo: '',
      ...numbers,
      status,
    });
  });

  it.each(['status=BOGUS', 'ownerNo=%20%20', 'serviceProviderNo=', '', 'page=3'])(
    '?%s changes nothing',
    (search) => {
      expect(deepLinkFilter(new URLSearchParams(search))).toBeNull();
    },
  );
});

describe('applied filter', () => {
  beforeEach(() => vi.stubEnv('TZ', 'Asia/Shanghai'));
  afterEach(() => vi.unstubAllEnvs());

  it('trims text, omits empty and ALL, and sends dates as UTC', () => {
    expect(
      applyAllFilter({
        ...DEFAULT_ALL_FILTER,
        keyword: '  KR-1 ',
        ownerNo: '   ',
        orderType: 'CUSTOM',
        from: '2026-12-01T00:00',
        to: '2026-12-02T23:59',
      }),
    ).toEqual({
      keyword: 'KR-1',
      orderType: 'CUSTOM',
      from: '2026-11-30T16:00:00.000Z',
      to: '2026-12-02T15:59:00.000Z',
    });
    expect(applyAllFilter(DEFAULT_ALL_FILTER)).toEqual({});
  });

  it.each([
    ['keyword', { ...DEFAULT_ALL_FILTER, keyword: ' ALL ' }, { keyword: 'ALL' }],
    ['game id', { ...DEFAULT_ALL_FILTER, gameId: 'ALL' }, { gameId: 'ALL' }],
  ])('a typed %s of "ALL" is searched for, not dropped', (_name, filter, query) => {
    expect(applyAllFilter(filter)).toEqual(query);
  });

  it("anomaly filter drops only the select's ALL", () => {
    expect(applyAnomalyFilter({ anomaly: 'ALL', serviceProviderNo: 'ALL', gameId: '' })).toEqual({
      serviceProviderNo: 'ALL',
    });
    expect(
      applyAnomalyFilter({ anomaly: 'OVERDUE', serviceProviderNo: ' D10001 ', gameId: '' }),
    ).toEqual({ anomaly: 'OVERDUE', serviceProviderNo: 'D10001' });
  });

  it.each([
    ['2026-12-01T08:30', '2026-12-01T00:30:00.000Z'],
    ['2026-12-01 08:30', '2026-12-01T00:30:00.000Z'],
    // Shown by the picker as midnight, so sent as midnight.
    ['2026-12-01T25:10', '2026-11-30T16:00:00.000Z'],
    ['2026-02-30T10:00', null],
    ['2026-12-01', null],
    ['', null],
  ])('local value %s is sent as %s', (value, iso) => {
    expect(localToIso(value)).toBe(iso);
  });

  it('pending filter sends designatedOnly only for ONLY', () => {
    const base = {
      designated: 'ALL' as const,
      gameId: ' g1 ',
      serviceTypeId: '',
      from: '',
      to: '',
    };
    expect(applyPendingFilter(base)).toEqual({ gameId: 'g1' });
    expect(applyPendingFilter({ ...base, designated: 'ONLY' })).toEqual({
      designatedOnly: 'true',
      gameId: 'g1',
    });
  });

  it.each([
    ['2026-12-02T00:00', '2026-12-01T23:59', true],
    ['2026-12-01T00:00', '2026-12-01T00:00', false],
    ['2026-12-02T00:00', '', false],
  ])('range %s .. %s reversed: %s', (from, to, reversed) => {
    expect(rangeReversed(from, to)).toBe(reversed);
  });

  it('compares applied filters by content', () => {
    expect(sameQuery({ a: '1', b: '2' }, { b: '2', a: '1' })).toBe(true);
    expect(sameQuery({ a: '1' }, { a: '1', b: '2' })).toBe(false);
  });
});

describe('page clamp and export name', () => {
  it.each([
    [5, 2, 2],
    [5, 0, 5],
    [1, 3, 1],
    [3, 3, 3],
  ])('page %d with %d pages → %d', (page, count, result) => {
    expect(clampPage(page, count)).toBe(result);
  });

  it('names the export after the local date', () => {
    expect(exportFileName(new Date(2026, 0, 5, 23, 59))).toBe('订单管理-2026-01-05.xlsx');
  });
});
