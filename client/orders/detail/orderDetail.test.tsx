import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api';
import { observeDateHeader, resetServerClock, setClockSource } from '@/core/time';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { OrderDetail, ServiceValue, SettlementPreview } from '../model/types';
import { OrderDetailContent } from './OrderDetailContent';
import OrderDetailScreen from './OrderDetailScreen';
import { RevealDialog, type RevealDialogProps } from './RevealDialog';
import { SettlementPreviewSection } from './SettlementPreviewSection';
import { StatusTimeline } from './StatusTimeline';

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

function renderContent(order: OrderDetail, onReveal = vi.fn(), permissions: string[] = []) {
  renderScreen(<OrderDetailContent order={order} onReveal={onReveal} canOpenFiles={false} />, {
    path: '/',
    permissions,
  });
  return onReveal;
}

describe('order detail body', () => {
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
    const onReveal = renderContent(detail(), vi.fn(), ['order.read']);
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
    const onReveal = renderContent(detail(), vi.fn(), ['order.read', 'order.sensitive.read']);
    await user.click(screen.getByRole('button', { name: '查看敏感信息' }));
    expect(onReveal).toHaveBeenCalledWith(secret);
  });
});

describe('order detail screen', () => {
  it('shows a failed refresh instead of the detail read before, and only there', async () => {
    const unavailable = new ApiError({
      status: 503,
      code: 'HTTP_503',
      message: '订单服务暂时不可用',
    });
    fetchOrderDetail.mockResolvedValueOnce(detail());
    // The read policy tries a 5xx once more before the screen says so.
    fetchOrderDetail.mockRejectedValueOnce(unavailable).mockRejectedValueOnce(unavailable);
    const { user } = renderScreen(<OrderDetailScreen />, {
      path: '/order-operations/orders/:orderId',
      at: '/order-operations/orders/doc-1',
      permissions: ['order.read'],
    });
    await screen.findByRole('region', { name: '下单老板' });
    await user.click(screen.getByRole('button', { name: '刷新详情' }));
    expect(await screen.findByText('订单详情读取失败', {}, { timeout: 4000 })).toBeInTheDocument();
    expect(screen.getByText('订单服务暂时不可用')).toBeInTheDocument();
    expect(screen.queryByRole('region', { name: '下单老板' })).toBeNull();
    expect(getMessages()).toEqual([]);
  });
});

describe('reveal dialog', () => {
  const renderReveal = (reveal: RevealDialogProps['reveal']) => {
    const { client } = renderScreen(
      <RevealDialog
        target={{ orderId: 'doc-1', version: 3, value: secret }}
        reveal={reveal}
        onClose={vi.fn()}
      />,
      { path: '/' },
    );
    return vi.spyOn(client, 'invalidateQueries');
  };

  it('needs a reason, sends the version and shows the value only in the dialog', async () => {
    const user = userEvent.setup({ delay: null });
    const reveal = vi.fn().mockResolvedValue('krov_player_08800');
    renderReveal(reveal);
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
    const reveal = vi.fn().mockRejectedValue(
      new ApiError({
        status: 409,
        code: 'ORDER_VERSION_CONFLICT',
        message: '订单已被更新，请刷新后重试',
      }),
    );
    const invalidated = renderReveal(reveal);
    await user.type(screen.getByPlaceholderText('请说明查看敏感资料的具体业务原因'), '核对账号');
    await user.click(screen.getByRole('button', { name: '确认查看' }));
    await waitFor(() =>
      expect(invalidated).toHaveBeenCalledWith({ queryKey: ['orders', 'detail', 'doc-1'] }),
    );
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'error', text: '订单已被更新，请刷新后重试' }),
    ]);
  });

  it('keeps the idempotency key for a retry of the same reason and makes a new one for another', async () => {
    const user = userEvent.setup({ delay: null });
    const reveal = vi
      .fn()
      .mockRejectedValue(new ApiError({ status: 503, code: 'HTTP_503', message: '服务暂不可用' }));
    renderReveal(reveal);
    const reason = screen.getByPlaceholderText('请说明查看敏感资料的具体业务原因');
    const confirm = screen.getByRole('button', { name: '确认查看' });
    const submit = async (times: number) => {
      await user.click(confirm);
      await waitFor(() => expect(reveal).toHaveBeenCalledTimes(times));
      await waitFor(() => expect(confirm).toBeEnabled());
    };
    await user.type(reason, '核对账号');
    await submit(1);
    await submit(2);
    await user.type(reason, '归属');
    await submit(3);
    const keys = reveal.mock.calls.map(
      ([input]) => (input as { idempotencyKey: string }).idempotencyKey,
    );
    expect(keys).toHaveLength(3);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[0]);
  });
});

describe('settlement preview', () => {
  const aJie = { documentId: 'p1', displayName: '阿杰', serviceProviderNo: 'D20001' };
  const xiaoBai = { documentId: 'p2', displayName: '小白', serviceProviderNo: 'D20002' };
  const allocation = (id: string, provider: typeof aJie, rate: number, amount: string) => ({
    allocationId: id,
    serviceProvider: provider,
    onboardingPlan: { name: '标准方案' },
    collaborationRateBps: rate,
    onboardingRateBps: 8000,
    estimatedSettlementAmountMinor: amount,
  });
  const preview = (rounding: string): SettlementPreview => ({
    orderBaseAmountMinor: '10000',
    costDeductionRateBps: 1000,
    estimatedServiceProviderSettlementTotalMinor: '7000',
    allocations: [allocation('a1', aJie, 6000, '4200'), allocation('a2', xiaoBai, 4000, '2800')],
    calculation: {
      orderBaseSource: 'ORDER_AMOUNT',
      orderCostAmountMinor: '1000',
      onboardingDeductionAmountMinor: '1800',
      collaborationRoundingAmountMinor: rounding,
      formula: 'S = floor(B × (1 − Rc) × Rs × Rp)',
      rateBaseBps: 10000,
      segments: [
        {
          key: 'platform',
          segmentType: 'PLATFORM_RETAINED',
          label: '平台留存',
          amountMinor: '3000',
          ratioBps: 3000,
        },
        {
          key: 'seg-p1',
          segmentType: 'SERVICE_PROVIDER_SETTLEMENT',
          label: '阿杰',
          amountMinor: '4200',
          ratioBps: 4200,
          serviceProvider: aJie,
        },
        {
          key: 'seg-p2',
          segmentType: 'SERVICE_PROVIDER_SETTLEMENT',
          label: '小白',
          amountMinor: '2800',
          ratioBps: 2800,
          serviceProvider: xiaoBai,
        },
      ],
    },
  });
  const renderPreview = (rounding = '0') =>
    renderScreen(
      <SettlementPreviewSection preview={preview(rounding)} orderId="doc-1" orderNo="KR1" />,
      { path: '/' },
    );

  it("highlights a provider's row and bar segment together, with the segment's tooltip", () => {
    const { container } = renderPreview();
    const row = screen.getByText('小白').closest('li')!;
    const segment = container.querySelector('[data-segment="seg-p2"]')!;
    fireEvent.mouseEnter(row);
    expect(segment).toHaveAttribute('data-active', 'true');
    expect(row).toHaveAttribute('title', '小白 ¥28.00 (28%) 按协作分成与打手方案计算的预计结算');
    fireEvent.mouseLeave(row);
    fireEvent.mouseEnter(container.querySelector('[data-segment="seg-p1"]')!);
    expect(screen.getByText('阿杰').closest('li')).toHaveAttribute('data-active', 'true');
    expect(row).not.toHaveAttribute('data-active');
  });

  it.each([
    ['0', '成本层 ¥10.00 · 方案扣减 ¥18.00'],
    ['1', '成本层 ¥10.00 · 方案扣减 ¥18.00 · 取整 ¥0.01'],
  ])('a rounding of %s gives the platform line %s', (rounding, line) => {
    renderPreview(rounding);
    expect(screen.getByText(line)).toBeInTheDocument();
  });

  it('shows the formula dialog with the base source', async () => {
    const user = userEvent.setup({ delay: null });
    renderPreview();
    await user.click(screen.getByRole('button', { name: '查看真实结算公式' }));
    const dialog = screen.getByRole('dialog', { name: '后端真实结算公式' });
    expect(within(dialog).getByText('订单金额 · 每层向下取整')).toBeInTheDocument();
    expect(within(dialog).getByText('S = floor(B × (1 − Rc) × Rs × Rp)')).toBeInTheDocument();
    expect(within(dialog).getByText('费率基数均为 10000')).toBeInTheDocument();
  });
});

describe('status timeline', () => {
  afterEach(() => {
    setClockSource(null);
    resetServerClock();
  });

  it('labels times by the clock tick while the server clock moves on every reading', () => {
    // After a reply the server clock runs on a monotonic clock with sub-millisecond steps.
    let monotonic = 0;
    setClockSource({
      wallNow: () => Date.parse('2026-12-01T10:00:00Z'),
      monotonicNow: () => (monotonic += 0.25),
    });
    observeDateHeader('Tue, 01 Dec 2026 10:00:00 GMT');
    render(
      <StatusTimeline
        entries={[
          {
            sequence: 1,
            fromStatus: null,
            toStatus: 'PENDING_ASSIGNMENT',
            occurredAt: '2026-12-01T09:59:30Z',
            reason: 'owner_paid',
            actorName: '',
          },
          {
            sequence: 2,
            fromStatus: 'PENDING_ASSIGNMENT',
            toStatus: 'WAITING_START',
            occurredAt: '2026-12-01T09:50:00Z',
            reason: '客服确认老板指定打手',
            actorName: '王客服',
          },
        ]}
      />,
    );
    expect(screen.getByText('30秒前')).toBeInTheDocument();
    expect(screen.getByText('操作人：系统')).toBeInTheDocument();
    expect(screen.getByText('10分钟前')).toHaveAttribute('title', '2026年12月1日 17:50:00');
    expect(screen.getByText('客服确认老板指定打手 · 操作人：王客服')).toBeInTheDocument();
  });
});
