import { describe, expect, it } from 'vitest';
import {
  auditExportFileName,
  auditFieldDifference,
  auditTime,
  businessTargetCopyable,
  businessTargetText,
  differenceValueText,
  type DifferenceEntry,
} from './auditDifference';

const brief = (entries: DifferenceEntry[]) => entries.map((e) => [e.path, e.kind]);

describe('auditFieldDifference', () => {
  it.each<[string, unknown, unknown, [string, string][]]>([
    [
      'a change and an addition',
      { status: 'A' },
      { status: 'B', note: '补充' },
      [
        ['note', 'added'],
        ['status', 'changed'],
      ],
    ],
    ['a removal', { a: 1, b: 2 }, { a: 1 }, [['b', 'removed']]],
    [
      'nested paths in sorted order',
      { x: { b: 1, a: 1 } },
      { x: { a: 2, b: 1 } },
      [['x.a', 'changed']],
    ],
    ['key order only', { a: 1, b: { c: 1, d: 2 } }, { b: { d: 2, c: 1 }, a: 1 }, []],
    [
      'order references at any depth and inside lists',
      {
        orderId: 'o1',
        items: [{ orderDocumentId: 'd1', n: 1 }],
        order: { documentId: 'x', no: 'K1' },
      },
      {
        orderId: 'o2',
        items: [{ orderDocumentId: 'd2', n: 1 }],
        order: { documentId: 'y', no: 'K1' },
      },
      [],
    ],
    [
      'a documentId outside an order stays',
      { game: { documentId: 'g1' } },
      { game: { documentId: 'g2' } },
      [['game.documentId', 'changed']],
    ],
    ['a non-object summary contributes nothing', 'text', { a: 1 }, [['a', 'added']]],
    [
      'an empty object leaf',
      { a: {} },
      { a: { b: 1 } },
      [
        ['a', 'removed'],
        ['a.b', 'added'],
      ],
    ],
    ['a changed list', { tags: [1, 2] }, { tags: [2, 1] }, [['tags', 'changed']]],
    ['null summaries', null, null, []],
  ])('%s', (_, before, after, expected) => {
    expect(brief(auditFieldDifference(before, after))).toEqual(expected);
  });

  it.each<[unknown, string]>([
    [undefined, '—'],
    ['', '（空字符串）'],
    ['文本', '文本'],
    [3, '3'],
    [{ a: [1] }, '{\n  "a": [\n    1\n  ]\n}'],
    [null, 'null'],
  ])('shows %o as %s', (value, text) => {
    expect(differenceValueText(value as never)).toBe(text);
  });
});

describe('business target', () => {
  it.each<[string, string | null, string | null, string, boolean]>([
    ['order', 'KR1', 'd', 'KR1', true],
    ['ORDER', null, 'd', '订单编号暂不可用', false],
    ['service-provider', null, 'd', '业务编号暂不可用', false],
    [' owner ', null, 'd', '业务编号暂不可用', false],
    ['game', null, 'doc-1', 'doc-1', true],
  ])('%s %s %s → %s', (targetType, targetBusinessNo, targetDocumentId, text, copyable) => {
    const record = { targetType, targetBusinessNo, targetDocumentId };
    expect(businessTargetText(record)).toBe(text);
    expect(businessTargetCopyable(record)).toBe(copyable);
  });

  it('formats times and the export name in the device zone', () => {
    expect(auditTime('bad')).toBe('—');
    expect(auditTime(new Date(2026, 11, 14, 9, 5, 7).toISOString())).toBe('2026/12/14 09:05:07');
    expect(auditExportFileName(new Date(2026, 0, 2))).toBe('操作审计-2026-01-02.xlsx');
  });
});
