import { describe, expect, it } from 'vitest';
import {
  bpsToPercentText,
  formatBps,
  formatMinorAmount,
  formatMinorAmountWithoutSymbol,
  parsePercentToBps,
  parseYuanToMinor,
} from './money';

describe('money and rate values', () => {
  // 2^53 + 1 fen cannot be held exactly by a double.
  const aboveDoubleRange = '9007199254740993';

  it.each([
    ['123456', '¥1,234.56'],
    ['-2000', '-¥20.00'],
    ['5', '¥0.05'],
    ['0', '¥0.00'],
    ['-5', '-¥0.05'],
    ['100', '¥1.00'],
    ['007', '¥0.07'],
    [aboveDoubleRange, '¥90,071,992,547,409.93'],
    ['123456789012345678901234', '¥1,234,567,890,123,456,789,012.34'],
    ['12.5', '—'],
    ['', '—'],
    ['-', '—'],
    [' 12', '—'],
    ['+12', '—'],
    [null, '—'],
    [undefined, '—'],
  ])('formatMinorAmount(%j) = %s', (amount, expected) => {
    expect(formatMinorAmount(amount)).toBe(expected);
  });

  it('drops only the symbol for screens that print their own', () => {
    expect(formatMinorAmountWithoutSymbol('-123456')).toBe('-1,234.56');
    expect(formatMinorAmountWithoutSymbol(null)).toBe('—');
  });

  it.each<[string, boolean, string | null]>([
    ['50', false, '5000'],
    ['0.5', false, '50'],
    ['0.05', false, '5'],
    ['12.34', false, '1234'],
    ['  7 ', false, '700'],
    ['0', false, '0'],
    ['-20', true, '-2000'],
    ['-20', false, null],
    ['-0', true, '0'],
    ['-0.00', true, '0'],
    ['-0', false, null],
    ['90071992547409.93', false, aboveDoubleRange],
    ['1.005', false, null],
    ['01', false, null],
    ['1.', false, null],
    ['.5', false, null],
    ['+1', false, null],
    ['1,000', false, null],
    ['', false, null],
    ['abc', false, null],
    ['1e3', false, null],
    ['--1', true, null],
  ])('parseYuanToMinor(%j, negatives %s) = %j', (text, negatives, expected) => {
    expect(parseYuanToMinor(text, negatives)).toBe(expected);
  });

  it.each<[string, number | null]>([
    ['0', 0],
    ['12.34', 1234],
    ['12.5', 1250],
    ['100', 10000],
    [' 5 ', 500],
    ['007', 700],
    ['100.01', null],
    ['100.5', null],
    ['1000', null],
    ['1.234', null],
    ['-1', null],
    ['.5', null],
    ['', null],
  ])('parsePercentToBps(%j) = %j', (text, expected) => {
    expect(parsePercentToBps(text)).toBe(expected);
  });

  it.each([
    [8050, '80.50%', '80.5'],
    [8000, '80.00%', '80'],
    [250, '2.50%', '2.5'],
    [1, '0.01%', '0.01'],
    [10000, '100.00%', '100'],
    [0, '0.00%', '0'],
  ])('basis points %d show as %s and edit as %s', (bps, shown, edited) => {
    expect(formatBps(bps)).toBe(shown);
    expect(bpsToPercentText(bps)).toBe(edited);
    expect(parsePercentToBps(edited)).toBe(bps);
  });

  it('shows a rate that is not an integer as "—"', () => {
    expect(formatBps(80.5)).toBe('—');
    expect(formatBps(null)).toBe('—');
  });
});

describe('rates as percent', () => {
  it.each([
    [8000, 1, '80.0%'],
    [500, 2, '5.00%'],
    [1234, 1, '12.3%'],
    [1234, 2, '12.34%'],
    [0, 2, '0.00%'],
    [10000, 1, '100.0%'],
    [5, 1, '0.0%'],
    [null, 1, '—'],
  ] as const)('%s bps with %s places is %s', (bps, places, text) => {
    expect(formatBps(bps, places)).toBe(text);
  });
});
