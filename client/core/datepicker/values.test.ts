import { describe, expect, it } from 'vitest';
import {
  initialFocusDay,
  isRangeInvalid,
  minuteOptions,
  monthGrid,
  moveDay,
  normaliseMinuteStep,
  parseDate,
  parseTime,
  placeholderFor,
  rangeText,
  valueText,
  type GridKey,
} from './values';

describe('picker values', () => {
  it.each<[string, string | null]>([
    ['2026-12-01', '2026-12-01'],
    ['2026-12-01T08:30', '2026-12-01'],
    ['2026-12-01 08:30', '2026-12-01'],
    ['2024-02-29', '2024-02-29'],
    ['2026-02-29', null],
    ['2026-02-30', null],
    ['2026-13-01', null],
    ['2026-00-10', null],
    ['2026-12-32', null],
    ['2026-12-1', null],
    ['2026-12-01x', null],
    ['2026-12-01Z', null],
    [' 2026-12-01', null],
    ['', null],
  ])('date of %j is %j', (text, date) => {
    expect(parseDate(text)).toBe(date);
  });

  it.each<[string, string | null]>([
    ['2026-12-01T08:30', '08:30'],
    ['2026-12-01 23:59', '23:59'],
    ['2026-12-01T08:30:15', '08:30'],
    ['08:30', '08:30'],
    ['2026-12-01T25:10', '00:00'],
    ['2026-12-01T10:60', '00:00'],
    ['24:00', '00:00'],
    ['2026-12-01', null],
    ['2026-12-01T8:30', null],
    ['08:30 ', null],
  ])('time of %j is %j', (text, time) => {
    expect(parseTime(text)).toBe(time);
  });

  it.each<[string, boolean, string]>([
    ['2026-12-01', false, '2026-12-01'],
    ['2026-12-01T08:05', true, '2026-12-01 08:05'],
    ['2026-12-01T08:05', false, '2026-12-01'],
    ['2026-12-01T25:10', true, '2026-12-01 00:00'],
    ['2026-12-01', true, '2026-12-01'],
    ['2026-02-30', true, ''],
    ['', true, ''],
  ])('value text of %j (time %s) is %j', (value, withTime, text) => {
    expect(valueText(value, withTime)).toBe(text);
  });

  it.each<[string, string, boolean, string]>([
    ['2026-12-01', '', false, '2026-12-01 至 …'],
    ['', '2026-12-31', false, '… 至 2026-12-31'],
    ['2026-12-01T00:00', '2026-12-31T23:59', true, '2026-12-01 00:00 至 2026-12-31 23:59'],
    ['', '', false, ''],
  ])('range text of %j..%j', (start, end, withTime, text) => {
    expect(rangeText({ start, end }, withTime)).toBe(text);
  });

  it.each<[string, string, boolean]>([
    ['2026-12-02', '2026-12-01', true],
    ['2026-12-01', '2026-12-01', false],
    ['2026-12-01T10:00', '2026-12-01T09:59', true],
    ['2026-12-01', '', false],
    ['', '2026-12-01', false],
  ])('range %j..%j invalid: %s', (start, end, invalid) => {
    expect(isRangeInvalid({ start, end })).toBe(invalid);
  });

  it('gives each form its placeholder', () => {
    expect([
      placeholderFor(false, true),
      placeholderFor(true, false),
      placeholderFor(true, true),
      placeholderFor(false, false),
    ]).toEqual(['选择日期和时间', '选择开始与结束日期', '选择开始与结束日期时间', '选择日期']);
  });
});

describe('calendar', () => {
  it.each<[number, number, string, string]>([
    // December 2026 begins on a Tuesday.
    [2026, 12, '2026-11-29', '2027-01-09'],
    // February 2026 begins on a Sunday: the grid starts on the first itself.
    [2026, 2, '2026-02-01', '2026-03-14'],
    [2024, 2, '2024-01-28', '2024-03-09'],
  ])('%i-%i shows 42 days from %s to %s', (year, month, first, last) => {
    const grid = monthGrid({ year, month });
    expect(grid).toHaveLength(42);
    expect([grid[0], grid[41]]).toEqual([first, last]);
  });

  it.each<[string, GridKey, string]>([
    ['2026-12-01', 'ArrowLeft', '2026-11-30'],
    ['2026-12-31', 'ArrowRight', '2027-01-01'],
    ['2026-12-03', 'ArrowUp', '2026-11-26'],
    ['2026-12-29', 'ArrowDown', '2027-01-05'],
    ['2026-12-03', 'Home', '2026-11-29'],
    ['2026-12-03', 'End', '2026-12-05'],
    ['2026-12-06', 'Home', '2026-12-06'],
    ['2026-12-15', 'PageUp', '2026-11-01'],
    ['2026-12-15', 'PageDown', '2027-01-01'],
    ['2024-03-01', 'ArrowLeft', '2024-02-29'],
  ])('from %s, %s goes to %s', (day, key, target) => {
    expect(moveDay(day, key)).toBe(target);
  });

  const december = { year: 2026, month: 12 };
  it.each<[string, Parameters<typeof initialFocusDay>[0], string]>([
    [
      'the start in the shown month',
      { shown: december, start: '2026-12-09', end: '2026-12-20', today: '2026-12-15' },
      '2026-12-09',
    ],
    [
      'the end when the start is elsewhere',
      { shown: december, start: '2026-11-09', end: '2026-12-20', today: '2026-12-15' },
      '2026-12-20',
    ],
    [
      'today in the current month',
      { shown: december, start: null, end: null, today: '2026-12-15' },
      '2026-12-15',
    ],
    [
      'the first otherwise',
      { shown: december, start: null, end: null, today: '2027-03-02' },
      '2026-12-01',
    ],
    [
      'the first enabled day when that one is disabled',
      { shown: december, start: null, end: null, today: '2026-12-15', min: '2026-12-20' },
      '2026-12-20',
    ],
  ])('focuses %s', (_name, options, day) => {
    expect(initialFocusDay(options)).toBe(day);
  });
});

describe('minute list', () => {
  it.each<[unknown, number]>([
    [undefined, 1],
    [15, 15],
    [7.9, 7],
    [30, 30],
    [31, 1],
    [0, 1],
    [-5, 1],
    ['abc', 1],
    [Number.NaN, 1],
  ])('step %j counts as %i', (step, every) => {
    expect(normaliseMinuteStep(step)).toBe(every);
  });

  it('adds the current minute when it is off the step', () => {
    expect(minuteOptions(15, '07')).toEqual(['00', '07', '15', '30', '45']);
    expect(minuteOptions(15, '30')).toEqual(['00', '15', '30', '45']);
    expect(minuteOptions(15, null)).toEqual(['00', '15', '30', '45']);
    expect(minuteOptions(undefined, null)).toHaveLength(60);
  });
});
