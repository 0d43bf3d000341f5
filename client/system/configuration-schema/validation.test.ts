import { describe, expect, it } from 'vitest';
import cases from '@contract/configuration-cases.json';
import { domainSchema, seedSettings, type FieldRule, type JsonValue } from './catalogue';
import { changedKeys, validateDomain, validateField } from './validation';

interface ConfigurationCase {
  name: string;
  domain: string;
  changes: Record<string, JsonValue>;
  failing: Record<string, string>;
}

const CASES = (cases as unknown as { cases: ConfigurationCase[] }).cases;

describe('validateDomain on the shared cases', () => {
  it.each(CASES.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const domain = domainSchema(c.domain)!;
    expect(validateDomain(c.domain, { ...seedSettings(domain), ...c.changes })).toEqual(c.failing);
  });
});

describe('validateField', () => {
  const integer: FieldRule = { type: 'integer', min: 1, max: 10 };
  const money: FieldRule = { type: 'money', min: '0' };
  it.each<[string, string, unknown, FieldRule, string | null]>([
    ['money "0"', 'amount', '0', money, null],
    ['money "00"', 'amount', '00', money, '请输入非负整数分，不要输入小数点'],
    ['money "012"', 'amount', '012', money, '请输入非负整数分，不要输入小数点'],
    ['money "1.5"', 'amount', '1.5', money, '请输入非负整数分，不要输入小数点'],
    [
      'money above a maximum',
      'amount',
      '11',
      { type: 'money', min: '1', max: '10' },
      '金额范围为 1-10 分',
    ],
    [
      'money below a minimum without maximum',
      'amount',
      '0',
      { type: 'money', min: '1' },
      '金额范围为 1-不限 分',
    ],
    [
      'money beyond doubles, compared exactly',
      'amount',
      '9007199254740993',
      { type: 'money', min: '0', max: '9007199254740992' },
      '金额范围为 0-9007199254740992 分',
    ],
    ['an integer as text', 'count', '5', integer, '请输入 1-10 的整数'],
    [
      'an emptied unit input',
      'pendingPaymentTimeoutMinutes',
      '',
      { type: 'integer', min: 5, max: 120 },
      '请输入允许范围内的值：5 分钟 – 2 小时',
    ],
    [
      'a unit list with a bad count keeps the plain text',
      'progressOverdueReminderMinutes',
      [],
      { type: 'integer-array', minItems: 1, maxItems: 10, itemMin: 1, itemMax: 1440, unique: true },
      '必须配置 1-10 项',
    ],
    [
      'a plain list item',
      'levels',
      [0],
      { type: 'integer-array', minItems: 1, maxItems: 3, itemMin: 1, itemMax: 9, unique: false },
      '每项必须是 1-9 的整数',
    ],
    [
      'a nullable text as null',
      'domain',
      null,
      { type: 'string', min: 1, max: 5, nullable: true },
      null,
    ],
    [
      'a required text as null',
      'domain',
      null,
      { type: 'string', min: 1, max: 5, nullable: false },
      '请输入文本',
    ],
    [
      'a text too long after trimming',
      'v',
      ' 123456 ',
      { type: 'string', min: 1, max: 5, nullable: false },
      '文本长度必须为 1-5 个字符',
    ],
    [
      'a text of exactly the maximum after trimming',
      'v',
      ' 12345 ',
      { type: 'string', min: 1, max: 5, nullable: false },
      null,
    ],
    [
      'a string list that is not a list',
      'kinds',
      'IMAGE',
      { type: 'string-array', max: 4 },
      '最多配置 4 个非空文本项',
    ],
    [
      'a string list with too many items',
      'kinds',
      ['a', 'b', 'c'],
      { type: 'string-array', max: 2 },
      '最多配置 2 个非空文本项',
    ],
  ])('%s', (_name, key, value, rule, message) => {
    expect(validateField(key, value, rule)).toBe(message);
  });

  it('writes the failing row and sub-field of an object list', () => {
    const rule: FieldRule = {
      type: 'object-array',
      minItems: 1,
      maxItems: 3,
      uniqueBy: 'level',
      fields: {
        level: { type: 'enum', values: ['A', 'B'] },
        minPoints: { type: 'integer', min: 0, max: 9 },
      },
    };
    expect(
      validateField(
        'rows',
        [
          { level: 'A', minPoints: 0 },
          { level: 'B', minPoints: 10 },
        ],
        rule,
      ),
    ).toBe('第 2 行 minPoints：请输入 0-9 的整数');
    expect(
      validateField(
        'rows',
        [
          { level: 'A', minPoints: 0 },
          { level: 'A', minPoints: 1 },
        ],
        rule,
      ),
    ).toBe('level 不能重复');
    expect(validateField('rows', [{ level: 'C', minPoints: 0 }], rule)).toBe(
      '第 1 行 level：请选择允许的枚举值',
    );
  });
});

describe('changedKeys', () => {
  const loaded = { a: 1, list: [1, 2], rows: [{ x: 1 }], text: 'x' };
  it.each<[string, Record<string, JsonValue>, Record<string, JsonValue>]>([
    ['nothing changed', { a: 1, list: [1, 2], rows: [{ x: 1 }], text: 'x' }, {}],
    ['a value changed and changed back', { a: 1, list: [1, 2], rows: [{ x: 1 }], text: 'x' }, {}],
    ['a re-ordered list', { a: 1, list: [2, 1], rows: [{ x: 1 }], text: 'x' }, { list: [2, 1] }],
    ['a row edited', { a: 1, list: [1, 2], rows: [{ x: 2 }], text: 'x' }, { rows: [{ x: 2 }] }],
    [
      'a text emptied to null',
      { a: 1, list: [1, 2], rows: [{ x: 1 }], text: null },
      { text: null },
    ],
    ['a number typed as text', { a: '1', list: [1, 2], rows: [{ x: 1 }], text: 'x' }, { a: '1' }],
  ])('%s', (_name, working, changes) => {
    expect(changedKeys(loaded, working)).toEqual(changes);
  });
});
