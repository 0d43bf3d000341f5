import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import type { AppliedQuery, Paging } from '@/core/list';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { ErrorMessage, ErrorType } from './api';
import ErrorMessagesScreen from './ErrorMessagesScreen';

const shown = () => getMessages().map((m) => m.text);

type Override = { key: string; expectedVersion: number; customMessage: string; reason: string };

const fetchTypes = vi.fn<() => Promise<ErrorType[]>>();
const fetchMessages =
  vi.fn<
    (type: string, query: AppliedQuery, paging: Paging) => Promise<PagedResult<ErrorMessage>>
  >();
const fetchMessage = vi.fn<(key: string) => Promise<ErrorMessage>>();
const overrideMessage = vi.fn<(input: Override, key: string) => Promise<ErrorMessage>>();

vi.mock('./api', () => ({
  errorMessageKeys: {
    all: ['errorMessages'],
    types: ['errorMessages', 'types'],
    messages: (type: string) => ['errorMessages', 'messages', type],
    message: (key: string) => ['errorMessages', 'message', key],
    history: (key: string, page: number) => ['errorMessages', 'history', key, page],
  },
  fetchTypes: () => fetchTypes(),
  fetchMessages: (type: string, query: AppliedQuery, paging: Paging) =>
    fetchMessages(type, query, paging),
  fetchMessage: (key: string) => fetchMessage(key),
  fetchHistory: vi.fn(),
  overrideMessage: (input: Override, key: string) => overrideMessage(input, key),
  resetMessage: vi.fn(),
}));

const MESSAGE: ErrorMessage = {
  messageKey: 'auth.login.failed',
  code: 'LOGIN_FAILED',
  httpStatus: 400,
  type: 'AUTH',
  defaultMessage: '账号或密码错误',
  customMessage: null,
  effectiveMessage: '账号或密码错误',
  customized: false,
  version: 2,
  updatedAtBusiness: null,
  updatedByNameSnapshot: null,
  reason: null,
  allowedVariables: [],
  requiredVariables: [],
};

const TYPES: ErrorType[] = [
  { type: 'AUTH', name: '登录与权限', description: '登录失败时的提示', total: 5, customized: 0 },
  { type: 'ORDER', name: '订单', description: '订单流程的拒绝', total: 6, customized: 1 },
];

const page = (items: ErrorMessage[]): PagedResult<ErrorMessage> => ({
  items,
  page: 1,
  pageSize: 20,
  pageCount: 1,
  total: items.length,
  requestId: 'r',
});

const PATH = '/system-management/error-messages';

beforeEach(() => {
  fetchTypes.mockReset();
  fetchTypes.mockResolvedValue(TYPES);
  fetchMessages.mockReset();
  fetchMessages.mockResolvedValue(page([MESSAGE]));
  fetchMessage.mockReset();
  fetchMessage.mockResolvedValue(MESSAGE);
  overrideMessage.mockReset();
});

async function openEditor(permissions: string[]) {
  const rendered = renderScreen(<ErrorMessagesScreen />, { path: PATH, permissions });
  await screen.findByText('auth.login.failed', {}, { timeout: 15_000 });
  return rendered;
}

describe('error message center', { timeout: 60_000 }, () => {
  it('selects the first type and totals the catalogue', async () => {
    await openEditor(['error-message.read']);
    expect(fetchMessages.mock.calls[0]![0]).toBe('AUTH');
    expect(screen.getByText('共 11 条错误提示')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '查看详情' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '恢复默认' })).not.toBeInTheDocument();
  });

  it('shows the first failing check and keeps the key for an unchanged retry', async () => {
    overrideMessage
      .mockRejectedValueOnce(
        new ApiError({
          status: 500,
          code: 'INTERNAL_ERROR',
          message: '服务暂时不可用，请稍后重试',
        }),
      )
      .mockResolvedValueOnce({ ...MESSAGE, customized: true, version: 3 });
    const { user } = await openEditor(['error-message.manage']);
    await user.click(screen.getByRole('button', { name: '编辑' }));
    const dialog = await screen.findByRole('dialog', { name: '编辑错误提示' });
    const text = await within(dialog).findByDisplayValue('账号或密码错误', {}, { timeout: 15_000 });
    await user.clear(text);
    await user.click(text);
    await user.paste('订单 {{orderNo}} 无效');
    expect(within(dialog).getByText('存在未允许的模板变量：orderNo')).toBeInTheDocument();
    await user.clear(text);
    await user.type(text, '账号或密码不正确');
    expect(within(dialog).getByText('变更原因需为 5～3000 字')).toBeInTheDocument();
    await user.type(within(dialog).getByLabelText('变更原因'), '统一登录提示');
    const save = within(dialog).getByRole('button', { name: '保存文案' });
    await user.click(save);
    await waitFor(() => expect(shown()).toContain('服务暂时不可用，请稍后重试'));
    await user.click(save);
    await waitFor(() => expect(overrideMessage).toHaveBeenCalledTimes(2));
    expect(overrideMessage.mock.calls[1]![1]).toBe(overrideMessage.mock.calls[0]![1]);
    await waitFor(() => expect(shown()).toContain('错误提示文案已更新'));
  });

  it('on a conflict shows both versions and saves only after taking the new one', async () => {
    overrideMessage.mockRejectedValueOnce(
      new ApiError({ status: 409, code: 'CONFIGURATION_VERSION_CONFLICT', message: '版本冲突' }),
    );
    const { user } = await openEditor(['error-message.manage']);
    await user.click(screen.getByRole('button', { name: '编辑' }));
    const dialog = await screen.findByRole('dialog', { name: '编辑错误提示' });
    const text = await within(dialog).findByDisplayValue('账号或密码错误', {}, { timeout: 15_000 });
    await user.clear(text);
    await user.type(text, '账号或密码不正确');
    await user.type(within(dialog).getByLabelText('变更原因'), '统一登录提示');
    fetchMessage.mockResolvedValue({
      ...MESSAGE,
      version: 5,
      effectiveMessage: '登录信息有误',
      customized: true,
    });
    await user.click(within(dialog).getByRole('button', { name: '保存文案' }));
    expect(
      await within(dialog).findByText(
        '服务器已是 v5，当前表单基于 v2。不会自动覆盖他人的变更。',
        {},
        { timeout: 15_000 },
      ),
    ).toBeInTheDocument();
    expect(within(dialog).getByText('最新生效文案：登录信息有误')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: '保存文案' })).toBeDisabled();
    await user.click(within(dialog).getByRole('button', { name: '保留当前文案并采用最新版本号' }));
    overrideMessage.mockResolvedValueOnce({ ...MESSAGE, version: 6 });
    await user.click(within(dialog).getByRole('button', { name: '保存文案' }));
    await waitFor(() => expect(overrideMessage).toHaveBeenCalledTimes(2));
    expect(overrideMessage.mock.calls[1]![0]).toMatchObject({
      expectedVersion: 5,
      customMessage: '账号或密码不正确',
    });
  });
});
