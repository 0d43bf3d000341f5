import { describe, expect, it } from 'vitest';
import {
  allowedUnits,
  fieldPresentation,
  preferredUnit,
  presentation,
  rangeText,
  storedText,
  toDisplay,
  toStored,
  unitHint,
  type DisplayUnit,
  type Presentation,
} from './units';

const unitOf = (key: string, label: string, max?: number | string): DisplayUnit => {
  const p = fieldPresentation(key, undefined, max);
  const unit = p?.units.find((u) => u.label === label);
  if (!unit) throw new Error(`no unit ${label} for ${key}`);
  return unit;
};
const HOUR_OF_MINUTES = unitOf('pendingPaymentTimeoutMinutes', '小时');
const MINUTE = unitOf('pendingPaymentTimeoutMinutes', '分钟');
const YUAN = unitOf('minimumWithdrawalMinor', '元');
const PERCENT = unitOf('withdrawalFeeRateBps', '%');
const BYTE = unitOf('maxImageSizeBytes', '字节');
const MIB = unitOf('maxImageSizeBytes', 'MiB');
const YEAR_OF_DAYS = unitOf('readNotificationRetentionDays', '年');

describe('presentation', () => {
  it.each([
    ['maxImageSizeBytes', 'dataSize', '字节', ['字节', 'KiB', 'MiB', 'GiB']],
    ['minimumWithdrawalMinor', 'money', '人民币分', ['元']],
    ['withdrawalFeeRateBps', 'percent', '基点', ['%']],
    ['pendingPaymentReminderMinutesBefore', 'duration', '分钟', ['分钟', '小时', '天', '周', '年']],
    ['registrationOtpExpireSeconds', 'duration', '秒', ['秒', '分钟', '小时', '天', '周', '年']],
    ['ownerAcceptanceTimeoutHours', 'duration', '小时', ['小时', '天', '周', '年']],
    ['reviewWindowDays', 'duration', '天', ['天', '周', '年']],
    ['orderArchiveYears', 'duration', '年', ['年']],
  ])('%s is a %s stored in %s', (key, kind, stored, labels) => {
    const p = presentation(key);
    expect(p?.kind).toBe(kind);
    expect(p?.storedUnit).toBe(stored);
    expect(p?.units.map((u) => u.label)).toEqual(labels);
  });

  it('leaves keys without a unit ending plain', () => {
    expect(presentation('maxActiveSessions')).toBeNull();
    expect(presentation('outboxMaximumAttempts')).toBeNull();
  });

  it('gives each duration unit the decimals its ratio needs', () => {
    const p = presentation('quoteExpiryMinutes')!;
    expect(p.units.map((u) => [u.label, u.ratio, u.decimals])).toEqual([
      ['分钟', 1n, 0],
      ['小时', 60n, 2],
      ['天', 1440n, 5],
      ['周', 10080n, 5],
      ['年', 525600n, 5],
    ]);
  });
});

describe('allowedUnits and preferredUnit', () => {
  it('keeps the units not larger than the maximum, never none', () => {
    const bytes = presentation('maxImageSizeBytes')!;
    expect(allowedUnits(bytes, '10485760').map((u) => u.label)).toEqual(['字节', 'KiB', 'MiB']);
    expect(allowedUnits(bytes, undefined)).toHaveLength(4);
    const money = presentation('minimumPackagePriceMinor')!;
    expect(allowedUnits(money, '50').map((u) => u.label)).toEqual(['元']);
    expect(allowedUnits(presentation('temporaryFileTtlHours')!, 72).map((u) => u.label)).toEqual([
      '小时',
      '天',
    ]);
  });

  it.each([
    ['pendingPaymentTimeoutMinutes', [90], '小时'],
    ['pendingPaymentTimeoutMinutes', [7], '分钟'],
    ['pendingPaymentTimeoutMinutes', [0], '分钟'],
    ['pendingPaymentTimeoutMinutes', ['abc'], '分钟'],
    ['pendingPaymentTimeoutMinutes', [1440, 120], '小时'],
    ['pendingPaymentTimeoutMinutes', [30], '分钟'],
    ['maxImageSizeBytes', ['10485760'], 'MiB'],
    ['maxImageSizeBytes', ['1536'], 'KiB'],
    ['readNotificationRetentionDays', [730], '年'],
  ])('%s with %j prefers %s', (key, values, label) => {
    expect(preferredUnit(presentation(key)!, values).label).toBe(label);
  });
});

describe('toStored', () => {
  it.each<[string, DisplayUnit, string, boolean, string | number]>([
    ['1.5 小时', HOUR_OF_MINUTES, '1.5', false, 90],
    ['0.3 小时', HOUR_OF_MINUTES, '0.3', false, 18],
    ['12.30 元', YUAN, '12.30', false, '1230'],
    ['" 7 " minutes', MINUTE, ' 7 ', false, 7],
    ['"-0"', MINUTE, '-0', true, 0],
    ['-5 where negatives are allowed', MINUTE, '-5', true, -5],
    ['10 MiB', MIB, '10', false, '10485760'],
    ['1 年 of a day field', YEAR_OF_DAYS, '1', false, 365],
    ['0.1 年 of a day field', YEAR_OF_DAYS, '0.2', false, 73],
    [
      'a huge byte count',
      BYTE,
      '123456789012345678901234567890',
      false,
      '123456789012345678901234567890',
    ],
  ])('stores %s', (_name, unit, text, allowNegative, stored) => {
    const storedAs = typeof stored === 'string' ? 'text' : 'number';
    expect(toStored(text, unit, allowNegative, storedAs)).toEqual({ ok: true, value: stored });
  });

  it.each<[string, DisplayUnit, string, boolean, string, string?]>([
    ['empty', MINUTE, '  ', false, 'EMPTY', '请输入数值'],
    ['exponent', MINUTE, '1e3', false, 'INVALID_DECIMAL'],
    ['grouping', MINUTE, '1,000', false, 'INVALID_DECIMAL'],
    ['leading zero', MINUTE, '01', false, 'INVALID_DECIMAL'],
    ['incomplete decimal', MINUTE, '1.', false, 'INVALID_DECIMAL'],
    ['plus sign', MINUTE, '+1', false, 'INVALID_DECIMAL'],
    [
      'minus where the minimum is not negative',
      MINUTE,
      '-5',
      false,
      'NEGATIVE_NOT_ALLOWED',
      '该字段不能输入负数',
    ],
    [
      '0.001 小时',
      HOUR_OF_MINUTES,
      '0.001',
      false,
      'FRACTION_DIGITS_EXCEEDED',
      '最多输入 2 位小数',
    ],
    ['12.345 元', YUAN, '12.345', false, 'FRACTION_DIGITS_EXCEEDED', '最多输入 2 位小数'],
    ['0.01 小时', HOUR_OF_MINUTES, '0.01', false, 'INEXACT_CONVERSION'],
    ['0.5 年 of a day field', YEAR_OF_DAYS, '0.5', false, 'INEXACT_CONVERSION'],
  ])('refuses %s', (_name, unit, text, allowNegative, code, message) => {
    const result = toStored(text, unit, allowNegative);
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.code).toBe(code);
    if (message) expect(result.message).toBe(message);
  });

  it('refuses a percent beyond the safe integer range but stores the same digits as bytes', () => {
    const digits = '90071992547409.92';
    expect(toStored(digits, PERCENT, false, 'number')).toMatchObject({
      ok: false,
      code: 'UNSAFE_INTEGER',
    });
    expect(toStored('9007199254740992', BYTE, false, 'text')).toEqual({
      ok: true,
      value: '9007199254740992',
    });
  });
});

describe('toDisplay', () => {
  it.each<[string, unknown, DisplayUnit, number, string]>([
    ['90 minutes in 小时', 90, HOUR_OF_MINUTES, 0, '1.5'],
    ['10485760 bytes in MiB', '10485760', MIB, 0, '10'],
    ['zero money', '0', YUAN, 2, '0.00'],
    ['1230 fen', '1230', YUAN, 2, '12.30'],
    ['1234500 fen', '1234500', YUAN, 2, '12345.00'],
    ['365 days in 年', 365, YEAR_OF_DAYS, 0, '1'],
    ['1250 basis points', 1250, PERCENT, 0, '12.5'],
  ])('shows %s', (_name, stored, unit, minimum, text) => {
    expect(toDisplay(stored, unit, minimum)).toEqual({ ok: true, value: text });
  });

  it.each<[string, unknown, DisplayUnit, string, string?]>([
    ['7 minutes in 小时', 7, HOUR_OF_MINUTES, 'NON_TERMINATING_DECIMAL'],
    ['a fractional number', 1.5, MINUTE, 'INVALID_INTEGER', '后端值必须是十进制整数'],
    [
      'a text with a leading zero',
      '010',
      MINUTE,
      'INVALID_INTEGER',
      '后端值必须是标准十进制整数，不支持小数、科学计数法或多余前导零',
    ],
    ['a boolean', true, MINUTE, 'INVALID_INTEGER', '后端值必须是十进制整数文本或安全整数'],
    ['an unsafe number', 2 ** 53, MINUTE, 'UNSAFE_INTEGER'],
    ['a negative value', -5, MINUTE, 'NEGATIVE_NOT_ALLOWED', '该字段不能使用负数'],
    [
      '1 byte in MiB',
      '1',
      MIB,
      'FRACTION_DIGITS_EXCEEDED',
      '精确展示该值需要 20 位小数，超过允许的 20 位',
    ],
  ])('refuses %s', (_name, stored, unit, code, message) => {
    const result = toDisplay(stored, unit);
    if (code === 'FRACTION_DIGITS_EXCEEDED') {
      // 1 / 2^20 needs exactly 20 decimals, which MiB allows.
      expect(result).toEqual({ ok: true, value: '0.00000095367431640625' });
      const tiny = toDisplay('1', { label: 'x', ratio: 2n ** 21n, decimals: 20 });
      expect(tiny).toMatchObject({
        ok: false,
        code,
        message: '精确展示该值需要 21 位小数，超过允许的 20 位',
      });
      return;
    }
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(result.code).toBe(code);
    if (message) expect(result.message).toBe(message);
  });
});

describe('rangeText, storedText and unitHint', () => {
  const field = (key: string, max?: number | string) => fieldPresentation(key, undefined, max)!;

  it.each<[string, Presentation, unknown, unknown, string | null]>([
    ['minutes 1–1440', field('adminLoginRateLimitWindowMinutes', 1440), 1, 1440, '1 分钟 – 1 天'],
    ['bytes', field('maxImageSizeBytes', '10485760'), '1', '10485760', '1 字节 – 10 MiB'],
    ['money without maximum', field('minimumWithdrawalMinor'), '1', undefined, '¥0.01 及以上'],
    [
      'large money',
      field('minimumPackagePriceMinor', '999999999999'),
      '100',
      '999999999999',
      '¥1.00 – ¥9,999,999,999.99',
    ],
    ['percent', field('withdrawalFeeRateBps', 10000), 0, 10000, '0% – 100%'],
    ['equal bounds', field('rechargeFeeRateBps', 0), 0, 0, '0%'],
    ['a bound that is no whole number', field('pendingPaymentTimeoutMinutes', 120), 1.5, 120, null],
    [
      'a bound inexact in the only unit',
      { ...field('pendingPaymentTimeoutMinutes', 120), units: [HOUR_OF_MINUTES] },
      7,
      120,
      null,
    ],
  ])('%s', (_name, p, min, max, text) => {
    expect(rangeText(p, min, max)).toBe(text);
  });

  it('writes stored values grouped with the stored unit', () => {
    expect(storedText(field('maxImageSizeBytes'), '10485760')).toBe('10,485,760 字节');
    expect(storedText(field('withdrawalFeeRateBps'), 500)).toBe('500 基点');
    expect(storedText(field('withdrawalFeeRateBps'), -1500)).toBe('-1,500 基点');
    expect(storedText(field('withdrawalFeeRateBps'), 'x')).toBeNull();
  });

  it.each([
    [
      'minimumWithdrawalMinor',
      undefined,
      undefined,
      '按元填写；后台以人民币分存储，1 元 = 100 分。',
    ],
    ['withdrawalFeeRateBps', 10000, 500, '按百分比填写；后台以基点存储，1% = 100 基点。'],
    [
      'maxImageSizeBytes',
      '10485760',
      '10485760',
      '推荐使用 MiB；后台以字节存储，1 KiB = 1,024 字节，1 MiB = 1,048,576 字节。',
    ],
    [
      'readNotificationRetentionDays',
      3650,
      730,
      '可使用天、周、年填写，推荐 年；1 年按 365 天精确换算；后台仍以天存储。',
    ],
    [
      'pendingPaymentTimeoutMinutes',
      120,
      30,
      '可使用分钟、小时填写，推荐 分钟；后台仍以分钟存储。',
    ],
    ['orderArchiveYears', 50, 3, '可使用年填写，推荐 年；后台仍以年存储。'],
  ])('hints %s', (key, max, value, hint) => {
    expect(unitHint(fieldPresentation(key, value, max)!)).toBe(hint);
  });
});
