import { describe, expect, it } from 'vitest';
import type { ErrorType } from '../api';
import { applyMessageFilter, matchingTypes, selectedType } from './messageFilter';

const TYPES: ErrorType[] = [
  { type: 'AUTH', name: '登录与权限', description: '会话和令牌', total: 5, customized: 1 },
  { type: 'ORDER', name: '订单', description: '派单与售后', total: 6, customized: 0 },
];

describe('error message filters', () => {
  it.each<[string, string[]]>([
    ['', ['AUTH', 'ORDER']],
    ['auth', ['AUTH']],
    ['售后', ['ORDER']],
    ['无此分类', []],
  ])('finds types for "%s"', (search, expected) => {
    expect(matchingTypes(TYPES, search).map((t) => t.type)).toEqual(expected);
  });

  it('keeps the selected type while listed, else takes the first', () => {
    expect(selectedType(TYPES, 'ORDER')).toBe('ORDER');
    expect(selectedType(TYPES, 'PAYMENT')).toBe('AUTH');
    expect(selectedType([], 'AUTH')).toBeNull();
  });

  it('sends the keyword trimmed and the override state only when chosen', () => {
    expect(applyMessageFilter({ keyword: ' 密码 ', customized: 'true' })).toEqual({
      keyword: '密码',
      customized: 'true',
    });
    expect(applyMessageFilter({ keyword: '', customized: 'ALL' })).toEqual({});
  });
});
