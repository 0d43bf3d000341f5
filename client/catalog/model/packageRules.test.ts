import { describe, expect, it } from 'vitest';
import type { PackageField, ServicePackage } from './catalogTypes';
import {
  checkFieldForm,
  durationDisplay,
  isGeneralPurpose,
  NEW_FIELD_FORM,
  parsePriceYuan,
  parseRatePercent,
  priceDisplay,
  priceFormText,
  rateDisplay,
  rateFormText,
  reorderBody,
} from './packageRules';

describe('price and rate', () => {
  it.each([
    ['0.5', '50'],
    ['199', '19900'],
    ['12.34', '1234'],
    ['0.05', '5'],
    ['0', null],
    ['01.5', null],
    ['1.234', null],
    ['-1', null],
    ['', null],
  ])('price "%s" → %s', (text, fen) => {
    expect(parsePriceYuan(text)).toBe(fen);
  });

  it.each([
    ['100', 10000],
    ['0', 0],
    ['12.5', 1250],
    ['100.01', null],
    ['1000', null],
    ['1.234', null],
  ])('rate "%s" → %s', (text, bps) => {
    expect(parseRatePercent(text)).toBe(bps);
  });

  it.each([
    [1250, '12.5', '12.50%'],
    [1000, '10', '10%'],
    [1234, '12.34', '12.34%'],
    [0, '0', '0%'],
  ])('%s bps shows as %s in the form and %s on the card', (bps, form, card) => {
    expect(rateFormText(bps)).toBe(form);
    expect(rateDisplay(bps)).toBe(card);
  });

  it('shows prices and durations', () => {
    expect(priceFormText('50')).toBe('0.50');
    expect(priceDisplay('1234567')).toBe('¥12,345.67');
    expect(durationDisplay(45)).toBe('45 分钟');
    expect(durationDisplay(60)).toBe('1 小时');
    expect(durationDisplay(135)).toBe('2 小时 15 分');
  });
});

describe('isGeneralPurpose', () => {
  const base = { gameIds: [], attributeIds: [], serviceTypeIds: [] } as unknown as ServicePackage;
  it.each([
    { patch: {}, general: true },
    { patch: { gameIds: ['g'] }, general: false },
    { patch: { attributes: [{ documentId: 'a', name: 'A' }] }, general: false },
    {
      patch: { serviceTypeIds: undefined, serviceTypes: [{ documentId: 't', name: 'T' }] },
      general: false,
    },
  ])('$patch → $general', ({ patch, general }) => {
    expect(isGeneralPurpose({ ...base, ...patch })).toBe(general);
  });
});

describe('order fields', () => {
  it.each([
    { patch: { fieldKey: ' ', label: '区服' }, error: '请填写字段键和字段名称' },
    { patch: { fieldType: 'PASSWORD' as const }, error: '密码字段必须标记为敏感信息' },
    {
      patch: { fieldType: 'SINGLE_SELECT' as const, optionsText: '\n  \n' },
      error: '单选字段至少需要一个选项',
    },
    {
      patch: { fieldType: 'SINGLE_SELECT' as const, optionsText: 'a=甲\na=乙' },
      error: '单选项 value 不能重复',
    },
    {
      patch: { fieldType: 'TEXT' as const, optionsText: 'x\nx=重复' },
      error: '单选项 value 不能重复',
    },
  ])('$patch → $error', ({ patch, error }) => {
    expect(
      checkFieldForm({ ...NEW_FIELD_FORM, fieldKey: 'k', label: 'L', ...patch }, null, 0),
    ).toEqual({
      ok: false,
      error,
    });
  });

  it('parses "value=label" lines and puts a new field last', () => {
    const checked = checkFieldForm(
      {
        ...NEW_FIELD_FORM,
        fieldKey: 'server',
        label: ' 区服 ',
        fieldType: 'SINGLE_SELECT',
        optionsText: ' qq = QQ 区 \nwx=\n=空值',
      },
      null,
      3,
    );
    expect(checked).toMatchObject({
      ok: true,
      body: {
        label: '区服',
        sortOrder: 3,
        validationRules: {},
        options: [
          { value: 'qq', label: 'QQ 区' },
          { value: 'wx', label: 'wx' },
          { value: '', label: '空值' },
        ],
      },
    });
  });

  const field = (id: string | undefined, sortOrder: number) =>
    ({ documentId: id, fieldKey: `k${sortOrder}`, sortOrder }) as PackageField;

  it.each([
    { index: 1, step: -1 as const, items: ['f2', 'f1', 'f3'] },
    { index: 0, step: 1 as const, items: ['f2', 'f1', 'f3'] },
    { index: 2, step: 1 as const, items: null },
    { index: 0, step: -1 as const, items: null },
  ])('moving field $index by $step', ({ index, step, items }) => {
    const body = reorderBody([field('f1', 0), field('f2', 1), field('f3', 2)], index, step);
    if (items === null) expect(body).toBeNull();
    else expect(body?.items).toEqual(items.map((fieldId, sortOrder) => ({ fieldId, sortOrder })));
  });

  it('cannot reorder when a field lacks its documentId', () => {
    expect(reorderBody([field('f1', 0), field(undefined, 1)], 0, 1)).toBeNull();
  });
});
