import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api';
import type { AppliedQuery, Paging } from '@/core/list';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { BusinessUser, DeadEvent } from './api';
import OperationsScreen from './OperationsScreen';

const shown = () => getMessages().map((m) => m.text);

const lookUpUser = vi.fn<(businessNo: string) => Promise<BusinessUser>>();
const fetchDeadEvents =
  vi.fn<(query: AppliedQuery, paging: Paging) => Promise<PagedResult<DeadEvent>>>();
const retryEvent =
  vi.fn<(input: { documentId: string; reason: string }, key: string) => Promise<unknown>>();

vi.mock('./api', () => ({
  operationsKeys: {
    all: ['operations'],
    user: (no: string) => ['operations', 'user', no],
    dead: ['operations', 'deadEvents'],
  },
  lookUpUser: (no: string) => lookUpUser(no),
  fetchDeadEvents: (query: AppliedQuery, paging: Paging) => fetchDeadEvents(query, paging),
  retryEvent: (input: { documentId: string; reason: string }, key: string) =>
    retryEvent(input, key),
}));
vi.mock('@/core/home/health', () => ({ HealthChip: () => <span>Strapi 在线</span> }));

const EVENT: DeadEvent = {
  documentId: 'doc-1',
  eventId: 'evt_1',
  eventType: 'ORDER_ASSIGNED',
  eventLabel: '订单派单',
  aggregateType: 'order',
  aggregateLabel: '订单',
  aggregateBusinessNo: null,
  status: 'DEAD',
  attempts: 5,
  failureSummary: '推送通道拒绝',
  failureCode: 'PUSH_REJECTED',
  createdAt: '2026-12-14T08:00:00Z',
  updatedAt: '2026-12-14T08:05:00Z',
};

const page = (items: DeadEvent[]): PagedResult<DeadEvent> => ({
  items,
  page: 1,
  pageSize: 20,
  pageCount: 1,
  total: items.length,
  requestId: 'r',
});

const PATH = '/system-management/operations';

beforeEach(() => {
  lookUpUser.mockReset();
  fetchDeadEvents.mockReset();
  retryEvent.mockReset();
  fetchDeadEvents.mockResolvedValue(page([EVENT]));
});

describe('operations center', { timeout: 60_000 }, () => {
  it('looks a lower-case number up in capitals and shows the owner', async () => {
    lookUpUser.mockResolvedValue({
      businessNo: 'V10001',
      accountType: 'OWNER',
      blocked: false,
      orderCount: 3,
      profile: { displayName: '夜雨老板', phone: '138****0001' },
    });
    const { user } = renderScreen(<OperationsScreen />, { path: PATH, permissions: ['user.read'] });
    expect(screen.getByText('输入业务编号开始查询')).toBeInTheDocument();
    const input = screen.getByPlaceholderText('输入老板 V 号或打手 D 号');
    await user.type(input, 'v10001');
    expect(input).toHaveValue('V10001');
    await user.click(screen.getByRole('button', { name: '查询' }));
    const result = await screen.findByRole('region', { name: '查询结果' });
    expect(lookUpUser).toHaveBeenCalledWith('V10001');
    expect(within(result).getByText('夜雨老板')).toBeInTheDocument();
    expect(within(result).getByText('正常')).toBeInTheDocument();
    expect(within(result).getByText('—')).toBeInTheDocument();
  });

  it('says so when nobody is found', async () => {
    lookUpUser.mockRejectedValue(new Error('not found'));
    const { user } = renderScreen(<OperationsScreen />, { path: PATH, permissions: ['user.read'] });
    await user.type(screen.getByPlaceholderText('输入老板 V 号或打手 D 号'), 'D99999');
    await user.keyboard('{Enter}');
    expect(await screen.findByText('未找到该业务用户，或当前账号无权查看')).toBeInTheDocument();
  });

  it('disables 异常事件 without system.manage and never reads them', async () => {
    renderScreen(<OperationsScreen />, { path: PATH, permissions: ['user.read'] });
    expect(screen.getByRole('tab', { name: '异常事件' })).toBeDisabled();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(fetchDeadEvents).not.toHaveBeenCalled();
  });

  it('lists a dead order event without its number and retries it with a reason', async () => {
    retryEvent.mockResolvedValue({});
    const { user } = renderScreen(<OperationsScreen />, {
      path: PATH,
      permissions: ['user.read', 'system.manage'],
    });
    await user.click(screen.getByRole('tab', { name: '异常事件' }));
    expect(await screen.findByText('订单编号暂不可用')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '重试事件' }));
    const dialog = await screen.findByRole('dialog', { name: '重试 Outbox 事件' });
    expect(within(dialog).getByLabelText('事件 ID')).toHaveValue('evt_1');
    const confirm = within(dialog).getByRole('button', { name: '确认重试' });
    await user.type(within(dialog).getByLabelText('重试原因'), '四个字符');
    expect(confirm).toBeDisabled();
    await user.type(within(dialog).getByLabelText('重试原因'), '，推送已恢复');
    await user.click(confirm);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(retryEvent.mock.calls[0]![0]).toEqual({
      documentId: 'doc-1',
      reason: '四个字符，推送已恢复',
    });
    await waitFor(() => expect(shown()).toContain('事件已重新进入投递队列'));
  });
});
