import { describe, expect, it } from 'vitest';
import {
  checkExtra,
  definitionProblem,
  itemProblem,
  moveItem,
  newItemSortOrder,
  reorderPayload,
  typedColor,
  type DefinitionForm,
  type ItemForm,
} from './dictionaryRules';
import type { DictionaryItem } from './types';

const DEFINITION: DefinitionForm = {
  code: 'ORDER_TAG',
  name: '订单标签',
  description: '',
  audiences: ['ADMIN'],
  sortOrder: '0',
  reason: '新增订单标签字典',
};

describe('definition checks, in order', () => {
  it.each([
    [
      'a one-letter code',
      { code: 'A', name: '' },
      true,
      '编码需以大写字母开头，仅含大写字母、数字和下划线，长度 2-64 位',
    ],
    ['a lower-case code is upper-cased first', { code: 'order_tag' }, true, null],
    [
      'a code starting with a digit',
      { code: '1TAG' },
      true,
      '编码需以大写字母开头，仅含大写字母、数字和下划线，长度 2-64 位',
    ],
    ['the code is not checked when editing', { code: '' }, false, null],
    ['an empty name', { name: '  ' }, true, '字典名称需填写 1-80 个字'],
    ['an 81-character name', { name: '名'.repeat(81) }, true, '字典名称需填写 1-80 个字'],
    ['a long description', { description: '说'.repeat(1001) }, true, '说明最多 1000 个字'],
    ['no audience', { audiences: [] }, true, '请至少选择一个可见调用面'],
    ['a negative sort value', { sortOrder: '-1' }, true, '排序值必须是大于等于 0 的整数'],
    ['a fractional sort value', { sortOrder: '1.5' }, true, '排序值必须是大于等于 0 的整数'],
    ['a short reason', { reason: '四个字啊' }, true, '请填写至少 5 个字的变更原因'],
  ])('%s', (_name, change, creating, problem) => {
    expect(definitionProblem({ ...DEFINITION, ...change }, creating)).toBe(problem);
  });
});

const ITEM: ItemForm = {
  value: 'PENDING_PAYMENT',
  label: '待付款',
  description: '',
  color: '',
  sortOrder: '0',
  extra: '',
  reason: '新增待付款状态',
};

describe('item checks, in order', () => {
  it.each([
    [
      'a lower-case value',
      { value: 'pending' },
      true,
      '字典值需以大写字母开头，仅含大写字母、数字和下划线，共 1-80 位',
    ],
    ['the value is not checked when editing', { value: '' }, false, null],
    [
      'a Latin-only label',
      { label: 'Pending' },
      true,
      '中文名称需填写 1-80 个字，并至少包含一个中文字符',
    ],
    ['a Chinese label', { label: '待付款' }, true, null],
    ['a long description', { description: '说'.repeat(1001) }, true, '字典项说明最多 1000 个字'],
    [
      'a three-digit colour',
      { color: '#FFF' },
      true,
      '颜色必须使用标准的 6 位十六进制色值，例如 #3B82F6',
    ],
    ['a six-digit colour', { color: '#3B82F6' }, true, null],
    ['a bad sort value', { sortOrder: 'x' }, true, '排序值必须是大于等于 0 的整数'],
    ['extra data that is an empty array', { extra: '[]' }, true, '扩展数据必须是标准的 JSON 对象'],
    ['a short reason last', { reason: '短' }, true, '请填写至少 5 个字的变更原因'],
  ])('%s', (_name, change, creating, problem) => {
    expect(itemProblem({ ...ITEM, ...change }, creating)).toBe(problem);
  });
});

describe('extra data', () => {
  it.each([
    ['', { value: {} }],
    ['{"tone":"warm"}', { value: { tone: 'warm' } }],
    ['{oops', { problem: '扩展数据不是有效的 JSON 格式' }],
    ['[]', { problem: '扩展数据必须是标准的 JSON 对象' }],
    ['null', { problem: '扩展数据必须是标准的 JSON 对象' }],
    ['42', { problem: '扩展数据必须是标准的 JSON 对象' }],
    ['"text"', { problem: '扩展数据必须是标准的 JSON 对象' }],
    ['{"href":"JaVaScRiPt:alert(1)"}', { problem: '扩展数据包含不安全脚本内容（已拦截）' }],
    ['{"html":"<Script>"}', { problem: '扩展数据包含不安全脚本内容（已拦截）' }],
    [`{"k":"${'x'.repeat(4088)}"}`, { value: { k: 'x'.repeat(4088) } }],
    [`{"k":"${'x'.repeat(4089)}"}`, { problem: '扩展数据大小为 4097 字节，不能超过 4096 字节' }],
    [`{"k":"${'字'.repeat(1400)}"}`, { problem: '扩展数据大小为 4208 字节，不能超过 4096 字节' }],
  ])('%j', (text, expected) => {
    expect(checkExtra(text)).toEqual(expected);
  });
});

const item = (value: string, sortOrder: number): DictionaryItem => ({
  value,
  label: value,
  description: null,
  color: null,
  extra: {},
  sortOrder,
  status: 'ENABLED',
  version: 1,
});

describe('sort values', () => {
  it('gives a new item the largest value + 10, or 0 for the first', () => {
    expect(newItemSortOrder([])).toBe(0);
    expect(newItemSortOrder([item('A', 30), item('B', 5)])).toBe(40);
  });
  it('moves an item within the list, never past either end', () => {
    const items = ['A', 'B', 'C'];
    expect(moveItem(items, 0, -1)).toEqual(['A', 'B', 'C']);
    expect(moveItem(items, 2, 1)).toEqual(['A', 'B', 'C']);
    expect(moveItem(items, 1, -1)).toEqual(['B', 'A', 'C']);
    expect(moveItem(items, 1, 1)).toEqual(['A', 'C', 'B']);
  });
  it('saves the shown order as 0, 10, 20, …', () => {
    expect(reorderPayload([item('C', 7), item('A', 0), item('B', 3)])).toEqual([
      { value: 'C', sortOrder: 0 },
      { value: 'A', sortOrder: 10 },
      { value: 'B', sortOrder: 20 },
    ]);
  });
  it('upper-cases a typed colour and keeps seven characters', () => {
    expect(typedColor('#3b82f6ff')).toBe('#3B82F6');
  });
});
