import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { PolicyChange } from './api';
import ApiEncryptionScreen from './ApiEncryptionScreen';
import type { EncryptionPolicy } from './model/policies';

const shown = () => getMessages().map((m) => m.text);

const fetchPolicies = vi.fn<() => Promise<EncryptionPolicy[]>>();
const changePolicy = vi.fn<(input: PolicyChange, key: string) => Promise<EncryptionPolicy>>();

vi.mock('./api', () => ({
  encryptionPolicyKeys: { all: ['apiEncryptionPolicies'] },
  fetchPolicies: () => fetchPolicies(),
  changePolicy: (input: PolicyChange, key: string) => changePolicy(input, key),
}));

const policy = (over: Partial<EncryptionPolicy>): EncryptionPolicy => ({
  operationId: 'admin_get_admin_esports_v1_orders',
  summary: '订单列表',
  method: 'GET',
  path: '/esports/v1/orders',
  module: 'orders',
  surface: 'admin',
  clientSurface: null,
  mode: 'OPTIONAL',
  encryptionRequired: false,
  locked: false,
  lockReason: null,
  version: 3,
  updatedAtBusiness: null,
  updatedByNameSnapshot: null,
  lastChangeReason: null,
  ...over,
});

const POLICIES = [
  policy({}),
  policy({
    operationId: 'communication_admin_post_attachment',
    summary: '沟通附件上传',
    locked: true,
    lockReason: '附件上传经原生中继传输，不支持报文加密',
  }),
  policy({
    operationId: 'app_legacy_get_orders',
    summary: '旧版客户端订单列表',
    surface: 'app',
    clientSurface: 'LEGACY',
  }),
  policy({
    operationId: 'app_mini_get_packages',
    summary: '小程序套餐列表',
    surface: 'app',
    clientSurface: 'MINI_PROGRAM',
  }),
];

const PATH = '/system-management/security-configuration/api-encryption';
const row = (operationId: string) =>
  document.querySelector<HTMLElement>(`[data-operation-id="${operationId}"]`)!;

beforeEach(() => {
  fetchPolicies.mockReset();
  fetchPolicies.mockResolvedValue(POLICIES);
  changePolicy.mockReset();
});

describe('api encryption screen', { timeout: 60_000 }, () => {
  it('counts the policies and shows 兼容端 for any other app surface', async () => {
    renderScreen(<ApiEncryptionScreen />, { path: PATH, permissions: ['api-encryption.manage'] });
    await screen.findByText('旧版客户端订单列表');
    expect(document.querySelector('[data-counter="策略总数"]')).toHaveTextContent('4');
    expect(within(row('app_mini_get_packages')).getByText('兼容端')).toBeInTheDocument();
    expect(screen.queryByText('只读模式')).not.toBeInTheDocument();
  });

  it('filters only on Enter or 查询, and 兼容端 keeps LEGACY alone', async () => {
    const { user } = renderScreen(<ApiEncryptionScreen />, {
      path: PATH,
      permissions: ['api-encryption.read'],
    });
    await screen.findByText('订单列表');
    expect(screen.getByText('只读模式')).toBeInTheDocument();
    const search = screen.getByPlaceholderText('接口名称、路径或 operationId');
    await user.type(search, '附件');
    expect(screen.getByText('订单列表')).toBeInTheDocument();
    await user.keyboard('{Enter}');
    await waitFor(() => expect(screen.queryByText('订单列表')).not.toBeInTheDocument());
    expect(screen.getByText('筛选结果 1 项')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '重置' }));
    await user.click(screen.getByRole('combobox', { name: '调用端' }));
    await user.click(await screen.findByRole('option', { name: '兼容端' }));
    expect(await screen.findByText('筛选结果 1 项')).toBeInTheDocument();
    expect(screen.getByText('旧版客户端订单列表')).toBeInTheDocument();
  });

  it('never opens the confirmation for a locked policy', async () => {
    renderScreen(<ApiEncryptionScreen />, { path: PATH, permissions: ['api-encryption.manage'] });
    await screen.findByText('沟通附件上传');
    expect(within(row('communication_admin_post_attachment')).getByRole('switch')).toBeDisabled();
  });

  it('keeps 确认保存 disabled for four characters and spaces, then saves with the reason', async () => {
    changePolicy.mockImplementation(async (input) =>
      policy({ encryptionRequired: input.encryptionRequired, version: 4 }),
    );
    const { user } = renderScreen(<ApiEncryptionScreen />, {
      path: PATH,
      permissions: ['api-encryption.manage'],
    });
    await screen.findByText('订单列表');
    await user.click(within(row('admin_get_admin_esports_v1_orders')).getByRole('switch'));
    const dialog = await screen.findByRole('dialog', { name: '启用接口报文加密' });
    const confirm = within(dialog).getByRole('button', { name: '确认保存' });
    await user.type(within(dialog).getByLabelText('修改原因'), '  四个字符  ');
    expect(confirm).toBeDisabled();
    expect(within(dialog).getByText('修改原因至少 5 个字')).toBeInTheDocument();
    await user.clear(within(dialog).getByLabelText('修改原因'));
    await user.type(within(dialog).getByLabelText('修改原因'), ' 订单列表含联系方式 ');
    await user.click(confirm);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(changePolicy.mock.calls[0]![0]).toEqual({
      operationId: 'admin_get_admin_esports_v1_orders',
      encryptionRequired: true,
      expectedVersion: 3,
      reason: '订单列表含联系方式',
    });
    await waitFor(() => expect(shown()).toContain('订单列表的接口加密策略已更新'));
    expect(within(row('admin_get_admin_esports_v1_orders')).getByRole('switch')).toBeChecked();
  });

  it('reads the list again and closes on a version conflict', async () => {
    changePolicy.mockRejectedValue(
      new ApiError({
        status: 409,
        code: 'API_ENCRYPTION_POLICY_VERSION_CONFLICT',
        message: '策略版本已变化，请刷新后重试',
      }),
    );
    const { user } = renderScreen(<ApiEncryptionScreen />, {
      path: PATH,
      permissions: ['api-encryption.manage'],
    });
    await screen.findByText('订单列表');
    await user.click(within(row('admin_get_admin_esports_v1_orders')).getByRole('switch'));
    const dialog = await screen.findByRole('dialog');
    await user.type(within(dialog).getByLabelText('修改原因'), '需要加密的原因');
    await user.click(within(dialog).getByRole('button', { name: '确认保存' }));
    await waitFor(() => expect(shown()).toContain('策略版本已变化，已重新加载最新数据'));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(fetchPolicies).toHaveBeenCalledTimes(2);
  });
});
