import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { permissionStore } from '@/core/session';
import { ApiError } from '@/core/api';
import { clearMessages, getMessages } from '@/core/ui';
import type { OrderDetail, ServiceValue } from '../model/types';
import { OrderDetailContent } from './OrderDetailContent';
import OrderDetailScreen from './OrderDetailScreen';
import { RevealDialog } from './RevealDialog';

const fetchOrderDetail = vi.fn<(orderId: string) => Promise<OrderDetail>>();

vi.mock('../api', () => ({
  fetchOrderDetail: (orderId: string) => fetchOrderDetail(orderId),
  orderKeys: { detail: (orderId: string) => ['orders', 'detail', orderId] },
  revealServiceValue: vi.fn(),
}));

vi.mock('../evidence/BusinessFileEvidenceList', () => ({
  BusinessFileEvidenceList: ({ title }: { title: string }) => <div>{title}</div>,
}));

const secret: ServiceValue = {
  documentId: 'v1',
  label: '游戏账号',
  fieldKey: 'gameAccount',
  fieldType: 'TEXT',
  sensitive: true,
  maskedValue: 'kro••••01',
  value: null,
  canReveal: true,
};

function detail(overrides: Partial<OrderDetail> = {}): OrderDetail {
  return {
    documentId: 'doc-1',
    orderNo: 'KR202612011000',
    title: '王者荣耀 钻石Ⅲ 冲 星耀Ⅴ',
    gameName: '王者荣耀',
    orderType: 'STANDARD',
    fulfillmentMode: 'SINGLE',
    owner: { nickname: '小鱼', ownerNo: 'V10001' },
    status: 'PENDING_ASSIGNMENT',
    hasServiceProviderChanged: false,
    progressPercent: 0,
    designatedServiceProvider: {
      documentId: 'p1',
      displayName: '阿杰',
      serviceProviderNo: 'D20001',
    },
    assignedServiceProvider: null,
    orderAmountMinor: '19900',
    updatedAt: '2026-12-01T00:00:00Z',
    version: 3,
    createdAt: '2026-11-30T00:00:00Z',
    progressSummary: { currentPercent: 0, latestRecord: null },
    requirement: { targetResult: '星耀Ⅴ', description: '第一行\n第二行' },
    serviceValues: [
      secret,
      { ...secret, documentId: 'v2', label: '联系电话', canReveal: false, maskedValue: null },
    ],
    assignmentHistory: [],
    platformReview: null,
    ownerAcceptance: { deadlineAt: '2026-12-20T00:00:00Z' },
    afterSaleSummary: null,
    latestCompletionSubmission: null,
    businessNotes: [],
    serviceProviderParticipants: [],
    settlementPreview: null,
    statusTimeline: [],
    availableActions: ['VIEW', 'ASSIGN'],
    ...overrides,
  };
}

function renderContent(order: OrderDetail, onReveal = vi.fn()) {
  render(
    <MemoryRouter>
      <OrderDetailContent order={order} onReveal={onReveal} canOpenFiles={false} />
    </MemoryRouter>,
  );
  return onReveal;
}

describe('order detail body', () => {
  afterEach(() => {
    permissionStore.reset();
    clearMessages();
  });

  it('shows a designated provider without rating as 5.00 and the empty sections', () => {
    renderContent(detail());
    const card = screen.getByRole('region', { name: '打手分派' });
    expect(within(card).getByText('D20001 · 5.00 · 0 单完工')).toBeInTheDocument();
    expect(screen.getByText('暂无派单记录')).toBeInTheDocument();
    expect(screen.getByText('尚未加入打手')).toBeInTheDocument();
    expect(screen.getByText('暂无结算预览数据')).toBeInTheDocument();
    expect(screen.getByText('暂无状态记录')).toBeInTheDocument();
    expect(screen.getByText('待老板验收')).toBeInTheDocument();
    expect(screen.getByText('¥199.00')).toBeInTheDocument();
  });

  it('masks sensitive values and offers reveal only where allowed', async () => {
    const user = userEvent.setup({ delay: null });
    permissionStore.setReady(['order.read']);
    const onReveal = renderContent(detail());
    expect(screen.getByText('kro••••01')).toBeInTheDocument();
    expect(screen.getByText('••••••••（已脱敏）')).toBeInTheDocument();
    const buttons = screen.getAllByRole('button', { name: '查看敏感信息' });
    expect(buttons).toHaveLength(1);
    await user.click(buttons[0]!);
    expect(onReveal).not.toHaveBeenCalled();
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'warning', text: '当前账号没有查看敏感资料的权限' }),
    ]);
  });

  it('hands the value to the reveal dialog with order.sensitive.read', async () => {
    const user = userEvent.setup({ delay: null });
    permissionStore.setReady(['order.read', 'order.sensitive.read']);
    const onReveal = renderContent(detail());
    await user.click(screen.getByRole('button', { name: '查看敏感信息' }));
    expect(onReveal).toHaveBeenCalledWith(secret);
  });
});

describe('order detail screen', () => {
  afterEach(() => permissionStore.reset());

  it('shows a failed refresh instead of the detail read before', async () => {
    const user = userEvent.setup({ delay: null });
    permissionStore.setReady(['order.read']);
    fetchOrderDetail.mockResolvedValueOnce(detail());
    fetchOrderDetail.mockRejectedValueOnce(new Error('订单服务暂时不可用'));
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    render(
      <QueryClientProvider client={client}>
        <MemoryRouter initialEntries={['/order-operations/orders/doc-1']}>
          <Routes>
            <Route path="/order-operations/orders/:orderId" element={<OrderDetailScreen />} />
          </Routes>
        </MemoryRouter>
      </QueryClientProvider>,
    );
    await screen.findByRole('region', { name: '下单老板' });
    await user.click(screen.getByRole('button', { name: '刷新详情' }));
    expect(await screen.findByText('订单详情读取失败')).toBeInTheDocument();
    expect(screen.getByText('订单服务暂时不可用')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: '下单老板' })).toBeNull();
  });
});

describe('reveal dialog', () => {
  afterEach(() => clearMessages());

  it('needs a reason, sends the version and shows the value only in the dialog', async () => {
    const user = userEvent.setup({ delay: null });
    const reveal = vi.fn().mockResolvedValue('krov_player_08800');
    render(
      <RevealDialog
        target={{ orderId: 'doc-1', version: 3, value: secret }}
        reveal={reveal}
        onConflict={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    const confirm = screen.getByRole('button', { name: '确认查看' });
    expect(confirm).toBeDisabled();
    await user.type(
      screen.getByPlaceholderText('请说明查看敏感资料的具体业务原因'),
      '  核对账号  ',
    );
    await user.click(confirm);
    expect(reveal).toHaveBeenCalledWith(
      expect.objectContaining({
        orderId: 'doc-1',
        valueId: 'v1',
        reason: '核对账号',
        expectedVersion: 3,
      }),
    );
    expect(await screen.findByText('krov_player_08800')).toBeInTheDocument();
    expect(screen.getByText('敏感内容，请勿传播或截图')).toBeInTheDocument();
  });

  it('re-reads the order on a version conflict and shows the server message', async () => {
    const user = userEvent.setup({ delay: null });
    const onConflict = vi.fn();
    const reveal = vi.fn().mockRejectedValue(
      new ApiError({
        status: 409,
        code: 'ORDER_VERSION_CONFLICT',
        message: '订单已被更新，请刷新后重试',
      }),
    );
    render(
      <RevealDialog
        target={{ orderId: 'doc-1', version: 3, value: secret }}
        reveal={reveal}
        onConflict={onConflict}
        onClose={vi.fn()}
      />,
    );
    await user.type(screen.getByPlaceholderText('请说明查看敏感资料的具体业务原因'), '核对账号');
    await user.click(screen.getByRole('button', { name: '确认查看' }));
    expect(onConflict).toHaveBeenCalled();
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'error', text: '订单已被更新，请刷新后重试' }),
    ]);
  });

  it('keeps the idempotency key for a retry of the same reason and makes a new one for another', async () => {
    const user = userEvent.setup({ delay: null });
    const reveal = vi
      .fn()
      .mockRejectedValue(new ApiError({ status: 503, code: 'HTTP_503', message: '服务暂不可用' }));
    render(
      <RevealDialog
        target={{ orderId: 'doc-1', version: 3, value: secret }}
        reveal={reveal}
        onConflict={vi.fn()}
        onClose={vi.fn()}
      />,
    );
    const reason = screen.getByPlaceholderText('请说明查看敏感资料的具体业务原因');
    const confirm = screen.getByRole('button', { name: '确认查看' });
    await user.type(reason, '核对账号');
    await user.click(confirm);
    await user.click(confirm);
    await user.type(reason, '归属');
    await user.click(confirm);
    const keys = reveal.mock.calls.map(
      ([input]) => (input as { idempotencyKey: string }).idempotencyKey,
    );
    expect(keys).toHaveLength(3);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[0]);
  });
});
