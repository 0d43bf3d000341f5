import { describe, expect, it } from 'vitest';
import {
  normalisePermissionSelection,
  permissionTree,
  toggleGroup,
  togglePermission,
  toggleTemplate,
} from './permissionSelection';
import type { PermissionDefinition, RoleTemplate } from './types';

const p = (key: string, group: string, available = true, name = key): PermissionDefinition => ({
  key,
  name,
  description: `${name} 说明`,
  group,
  available,
});

const CATALOG = [
  p('order.read', '订单运营', true, '查看订单'),
  p('order.manage', '订单运营', true, '订单管理'),
  p('quote.manage', '订单运营'),
  p('settlement.read', '结算管理'),
  p('settlement.manage', '结算管理'),
  p('live.read', '直播运营', false),
  p('live.manage', '直播运营', false),
];

describe('normalisePermissionSelection', () => {
  it.each([
    ['a manage adds its read', ['order.manage'], ['order.read', 'order.manage']],
    ['a manage without a read in the catalogue stays alone', ['quote.manage'], ['quote.manage']],
    ['catalogue order', ['settlement.read', 'order.read'], ['order.read', 'settlement.read']],
    ['unknown keys dropped', ['x.read', 'order.read'], ['order.read']],
    ['duplicates once', ['order.read', 'order.read'], ['order.read']],
  ])('%s', (_name, keys, expected) => {
    expect(normalisePermissionSelection(keys, CATALOG)).toEqual(expected);
  });
});

describe('togglePermission', () => {
  it.each([
    ['checking a manage checks its read', [], 'order.manage', true, ['order.read', 'order.manage']],
    ['unchecking a read drops its manage', ['order.read', 'order.manage'], 'order.read', false, []],
    [
      'unchecking a manage keeps its read',
      ['order.read', 'order.manage'],
      'order.manage',
      false,
      ['order.read'],
    ],
    ['an unavailable key cannot be checked', [], 'live.read', true, []],
    ['an unavailable key cannot be unchecked', ['live.read'], 'live.read', false, ['live.read']],
  ])('%s', (_name, selection, key, checked, expected) => {
    const start = selection as string[];
    const result = togglePermission(start, key, checked, CATALOG);
    // An unchanged unavailable selection is kept as it was.
    expect(result).toEqual(expected);
  });
});

describe('toggleGroup', () => {
  it.each([
    [
      'checks every available key of the group',
      ['settlement.read'],
      '结算管理',
      ['settlement.read', 'settlement.manage'],
    ],
    [
      'clears a fully chosen group',
      ['order.read', 'settlement.read', 'settlement.manage'],
      '结算管理',
      ['order.read'],
    ],
    ['a group without available keys stays as it is', ['order.read'], '直播运营', ['order.read']],
  ])('%s', (_name, selection, group, expected) => {
    expect(toggleGroup(selection, CATALOG, group)).toEqual(expected);
  });
});

describe('toggleTemplate', () => {
  const template: RoleTemplate = {
    code: 'finance',
    name: '财务',
    description: null,
    permissions: [
      { key: 'settlement.manage', available: true },
      { key: 'live.read', available: false },
      { key: 'order.manage', available: true },
    ],
  };
  it('merges only the available keys, normalised', () => {
    const next = toggleTemplate({ codes: [], keys: ['quote.manage'] }, template, true, CATALOG);
    expect(next).toEqual({
      codes: ['finance'],
      keys: ['order.read', 'order.manage', 'quote.manage', 'settlement.read', 'settlement.manage'],
    });
  });
  it('unchecking removes the code and keeps the keys it brought', () => {
    const on = toggleTemplate({ codes: [], keys: [] }, template, true, CATALOG);
    expect(toggleTemplate(on, template, false, CATALOG)).toEqual({ codes: [], keys: on.keys });
  });
});

describe('permissionTree', () => {
  const shape = (groups: ReturnType<typeof permissionTree>) =>
    groups.map((g) => [g.group, g.permissions.map((x) => x.key), g.selectedCount, g.shownCount]);
  it.each([
    [
      'all groups in catalogue order with counts',
      '',
      false,
      [
        ['订单运营', ['order.read', 'order.manage', 'quote.manage'], 1, 3],
        ['结算管理', ['settlement.read', 'settlement.manage'], 1, 2],
        ['直播运营', ['live.read', 'live.manage'], 0, 2],
      ],
    ],
    ['search by name ignoring case', '查看订单', false, [['订单运营', ['order.read'], 1, 1]]],
    ['search by key', 'SETTLEMENT.M', false, [['结算管理', ['settlement.manage'], 1, 1]]],
    ['search by group', '直播', false, [['直播运营', ['live.read', 'live.manage'], 0, 2]]],
    [
      'only the selected keys',
      '',
      true,
      [
        ['订单运营', ['order.read'], 1, 1],
        ['结算管理', ['settlement.manage'], 1, 1],
      ],
    ],
    ['no match', 'zzz', false, []],
  ])('%s', (_name, search, only, expected) => {
    expect(
      shape(permissionTree(CATALOG, ['order.read', 'settlement.manage'], search, only)),
    ).toEqual(expected);
  });
});
