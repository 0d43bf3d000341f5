import { describe, expect, it } from 'vitest';
import { formatDateTime, formatTimeLabel } from './labels';

// 2026-12-14 15:39:20 in Shanghai.
const NOW = Date.UTC(2026, 11, 14, 7, 39, 20);
const MIN = 60_000;

describe('time labels', () => {
  it.each([
    ['just now', NOW, '0秒前', true],
    ['59 seconds old', NOW - 59_999, '59秒前', true],
    ['one minute old', NOW - MIN, '1分钟前', true],
    ['29 minutes 59 seconds old', NOW - 29 * MIN - 59_000, '29分钟前', true],
    ['exactly 30 minutes old', NOW - 30 * MIN, '30分钟前', true],
    ['31 minutes old, same day', NOW - 31 * MIN, '15:08', false],
    ['one second in the future', NOW + 1000, '15:39', false],
    ['yesterday', NOW - 24 * 60 * MIN, '13日 15:39', false],
    ['last month', Date.UTC(2026, 10, 3, 1, 5), '11月3日 09:05', false],
    ['last year', Date.UTC(2025, 0, 2, 16, 0), '2025年1月3日 00:00', false],
  ])('%s gives %s', (_name, time, label, isRelative) => {
    const result = formatTimeLabel(new Date(time).toISOString(), NOW);
    expect(result).toMatchObject({ label, isRelative, dateTime: new Date(time).toISOString() });
  });

  it('uses Shanghai calendar days, not UTC ones', () => {
    // 23:30 UTC on the 13th is 07:30 on the 14th in Shanghai: the same day as now.
    expect(formatTimeLabel('2026-12-13T23:30:00Z', NOW).label).toBe('07:30');
    expect(formatTimeLabel('2026-12-13T15:59:59Z', NOW).label).toBe('13日 23:59');
  });

  it('gives the full text with seconds in Shanghai time', () => {
    expect(formatTimeLabel('2026-01-05T01:02:03Z', NOW).full).toBe('2026年1月5日 09:02:03');
  });

  it.each([['not a time'], [''], [null], [undefined]])('marks %j as abnormal', (value) => {
    expect(formatTimeLabel(value, NOW)).toEqual({
      label: '时间异常',
      full: '时间异常',
      isRelative: false,
    });
  });
});

describe('absolute times', () => {
  // The test run pins the zone to UTC; the device zone is what this format follows.
  it.each([
    ['2026-12-14T15:39:59Z', '2026/12/14 15:39'],
    ['2026-01-05T01:02:03Z', '2026/01/05 01:02'],
    ['2026-12-14T23:59:00-08:00', '2026/12/15 07:59'],
    [Date.UTC(2026, 2, 1), '2026/03/01 00:00'],
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    ['2026-13-45', '—'],
  ])('%j gives %s', (value, text) => {
    expect(formatDateTime(value)).toBe(text);
  });
});
