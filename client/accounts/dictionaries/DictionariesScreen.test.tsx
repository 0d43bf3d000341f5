import { screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { sharedDictionaries } from '@/core/dictionaries';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import DictionariesScreen from './DictionariesScreen';
import type { DictionaryDefinition, DictionaryItem } from './model/types';

const reorderItems = vi.fn();
vi.mock('./api', async (original) => {
  const actual = await original<typeof import('./api')>();
  return {
    ...actual,
    fetchDictionaryPage: () =>
      Promise.resolve({ items: DICTIONARIES, page: 1, pageSize: 20, pageCount: 1, total: 2 }),
    fetchDictionary: (code: string) => Promise.resolve(DICTIONARIES.find((d) => d.code === code)),
    reorderItems: (input: unknown, key: string) => reorderItems(input, key) as Promise<unknown>,
  };
});

const item = (value: string, label: string, sortOrder: number): DictionaryItem => ({
  value,
  label,
  description: null,
  color: null,
  extra: {},
  sortOrder,
  status: 'ENABLED',
  version: 1,
});
const DICTIONARIES: DictionaryDefinition[] = [
  {
    code: 'ORDER_NOTE_TYPE',
    name: '订单备注类型',
    description: null,
    source: 'OPEN',
    mutable: true,
    status: 'ENABLED',
    audiences: ['ADMIN'],
    sortOrder: 0,
    version: 3,
    items: [
      item('INTERNAL', '内部备注', 0),
      item('DISPATCH', '派单说明', 7),
      item('RISK', '风险提示', 9),
    ],
  },
  {
    code: 'ORDER_STATUS',
    name: '订单状态',
    description: null,
    source: 'SYSTEM',
    mutable: false,
    status: 'ENABLED',
    audiences: ['ADMIN'],
    sortOrder: 0,
    version: 1,
    items: [item('PAID', '已支付', 0)],
  },
];

beforeEach(() => {
  reorderItems.mockReset();
  sharedDictionaries.prime([], Date.now());
});

const open = () =>
  renderScreen(<DictionariesScreen />, {
    path: '/system-management/dictionaries',
    permissions: ['dictionary.manage'],
  });

// Whole screens under a shared machine: a slow start is not a failure.
describe('dictionary administration screen', { timeout: 20_000 }, () => {
  it('keeps an unsaved order: no switching, then saves 0, 10, 20 and reloads the labels', async () => {
    const reload = vi.spyOn(sharedDictionaries, 'reload').mockResolvedValue();
    const { user } = open();
    await user.click(await screen.findByLabelText('下移 内部备注'));
    expect(await screen.findByText('字典项顺序已调整（未保存）')).toBeTruthy();
    expect((screen.getByLabelText('新建开放型字典') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByLabelText('执行查询') as HTMLButtonElement).disabled).toBe(true);

    await user.click(screen.getByText('订单状态'));
    expect(getMessages().map((m) => [m.type, m.text])).toContainEqual([
      'warning',
      '请先保存或撤销当前字典项排序，再切换字典',
    ]);
    expect(screen.queryByText('代码锁定字典：')).toBeNull();

    const save = screen.getByLabelText('保存字典项顺序') as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await user.click(screen.getByLabelText('排序变更原因'));
    await user.paste('派单说明更常用');
    reorderItems.mockResolvedValue(DICTIONARIES[0]);
    await user.click(save);
    await waitFor(() => expect(reorderItems).toHaveBeenCalledTimes(1));
    expect(reorderItems.mock.calls[0]?.[0]).toEqual({
      code: 'ORDER_NOTE_TYPE',
      items: [
        { value: 'DISPATCH', sortOrder: 0 },
        { value: 'INTERNAL', sortOrder: 10 },
        { value: 'RISK', sortOrder: 20 },
      ],
      expectedVersion: 3,
      reason: '派单说明更常用',
    });
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(screen.queryByText('字典项顺序已调整（未保存）')).toBeNull();
    reload.mockRestore();
  });

  it('shows a code-locked dictionary read-only, and the first item cannot move up', async () => {
    const { user } = open();
    expect(((await screen.findByLabelText('上移 内部备注')) as HTMLButtonElement).disabled).toBe(
      true,
    );
    expect((screen.getByLabelText('下移 风险提示') as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByText('订单状态'));
    expect(await screen.findByText('代码锁定字典：')).toBeTruthy();
    expect(screen.queryByLabelText('编辑字典定义')).toBeNull();
    expect(screen.queryByText('新增字典项')).toBeNull();
    expect(screen.queryByLabelText('上移 已支付')).toBeNull();
    expect(screen.getByText('只读')).toBeTruthy();
  });
});
