import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { OrderDetail } from '../model/types';
import type { QuoteQueueRow } from './api';
import type { QuoteSubmission } from './model/quoteCommand';
import QuotesScreen from './QuotesScreen';

const fetchPendingQuotes = vi.fn<() => Promise<PagedResult<QuoteQueueRow>>>();
const sendQuoteCommand = vi.fn<(submission: QuoteSubmission, key: string) => Promise<void>>();

vi.mock('./api', () => ({
  quoteKeys: { all: ['quotes'], pending: ['quotes', 'pending'] },
  fetchPendingQuotes: () => fetchPendingQuotes(),
  sendQuoteCommand: (submission: QuoteSubmission, key: string) => sendQuoteCommand(submission, key),
}));

const ROW: QuoteQueueRow = {
  documentId: 'order-1',
  orderNo: 'KR202612010001',
  title: '巅峰赛冲分',
  gameName: '王者荣耀',
  orderType: 'CUSTOM',
  fulfillmentMode: 'SINGLE',
  owner: { nickname: '小鱼', ownerNo: 'V10001' },
  status: 'PENDING_QUOTE',
  hasServiceProviderChanged: false,
  progressPercent: 0,
  designatedServiceProvider: null,
  assignedServiceProvider: null,
  orderAmountMinor: '0',
  updatedAt: '2026-12-01T00:00:00Z',
  version: 3,
};

function detail(change: Partial<OrderDetail> = {}): OrderDetail {
  return { ...ROW, version: 7, status: 'PENDING_OWNER_CONFIRMATION', ...change } as OrderDetail;
}

const readers = {
  byId: vi.fn<() => Promise<OrderDetail>>(),
  byNumber: vi.fn<() => Promise<OrderDetail>>(),
};
const ALL = ['quote.manage', 'quote.price.manage', 'order.read'];

function renderQuotes(permissions: readonly string[] = ALL) {
  return renderScreen(<QuotesScreen readers={readers} />, {
    path: '/order-operations/quotes',
    permissions,
  });
}

beforeEach(() => {
  fetchPendingQuotes.mockReset();
  fetchPendingQuotes.mockResolvedValue({
    items: [ROW],
    page: 1,
    pageSize: 20,
    pageCount: 1,
    total: 1,
    requestId: 'req-1',
  });
  sendQuoteCommand.mockReset();
  sendQuoteCommand.mockResolvedValue(undefined);
  readers.byId.mockReset();
  readers.byNumber.mockReset();
});

describe('quote queue', () => {
  it('is not read without quote.manage and offers only restore', async () => {
    renderQuotes(['quote.price.manage']);
    expect(await screen.findByText('当前账号没有待报价队列读取权限')).toBeInTheDocument();
    expect(fetchPendingQuotes).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '重新报价' })).toBeDisabled();
    expect(screen.getByRole('button', { name: '恢复报价' })).toBeEnabled();
  });

  it('offers the row actions by permission', async () => {
    renderQuotes(['quote.manage']);
    await screen.findByText('KR202612010001');
    expect(screen.getByRole('button', { name: '报价' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '取消订单 KR202612010001' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '恢复订单 KR202612010001 的历史报价' })).toBeNull();
    expect(screen.getByText(/个待报价订单/)).toBeInTheDocument();
  });
});

describe('quote command dialog', () => {
  it('submits the first quote with the row version, in fen and basis points', async () => {
    const { user } = renderQuotes();
    await user.click(await screen.findByRole('button', { name: '报价' }));
    const dialog = screen.getByRole('dialog', { name: '提交首次报价' });
    expect(within(dialog).getByLabelText('订单编号')).toBeDisabled();
    expect(within(dialog).getByLabelText('订单业务版本')).toHaveValue(3);
    const fill = (name: string, value: string) =>
      fireEvent.change(within(dialog).getByLabelText(name), { target: { value } });
    fill('报价金额（元）', '128.5');
    fill('成本扣减（%）', '12.345');
    fill('报价说明', ' 按局数报价 ');
    await user.click(within(dialog).getByRole('button', { name: '确认提交' }));
    await waitFor(() =>
      expect(sendQuoteCommand).toHaveBeenCalledWith(
        {
          kind: 'submit',
          orderId: 'order-1',
          body: {
            ownerAmountMinor: '12850',
            estimatedDurationMinutes: 60,
            costDeductionRateBps: 1235,
            description: '按局数报价',
            expectedVersion: 3,
          },
        },
        expect.any(String),
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(getMessages().map((m) => m.text)).toContain('报价操作已提交');
  });

  it('refuses an amount with three decimals and keeps the dialog open', async () => {
    const { user } = renderQuotes();
    await user.click(await screen.findByRole('button', { name: '报价' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('报价金额（元）'), '1.234');
    await user.click(within(dialog).getByRole('button', { name: '确认提交' }));
    expect(getMessages().map((m) => m.text)).toContain('请输入 0 或正数、最多两位小数的报价金额');
    expect(sendQuoteCommand).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('restores from a row: an ACTIVE quote is no candidate, the id is typed', async () => {
    readers.byId.mockResolvedValue(
      detail({
        quoteSummary: { documentId: 'q-2', quoteNo: 'QT-2', version: 2, status: 'ACTIVE' },
      }),
    );
    const { user } = renderQuotes();
    await user.click(
      await screen.findByRole('button', { name: '恢复订单 KR202612010001 的历史报价' }),
    );
    const dialog = screen.getByRole('dialog', { name: '恢复历史报价' });
    expect(await within(dialog).findByText('当前报价：QT-2 · v2 · ACTIVE')).toBeInTheDocument();
    expect(within(dialog).getByLabelText('订单业务版本')).toBeDisabled();
    const manual = within(dialog).getByLabelText('终态报价资源标识（受限手工回填）');
    expect(manual).toHaveValue('');
    const confirm = within(dialog).getByRole('button', { name: '确认提交' });
    expect(confirm).toBeDisabled();
    fireEvent.change(manual, { target: { value: 'q-1' } });
    fireEvent.change(within(dialog).getByLabelText('操作原因'), {
      target: { value: '老板要求按首轮价格' },
    });
    await user.click(confirm);
    await waitFor(() =>
      expect(sendQuoteCommand).toHaveBeenCalledWith(
        {
          kind: 'restore',
          orderId: 'order-1',
          quoteId: 'q-1',
          body: { expectedVersion: 7, reason: '老板要求按首轮价格' },
        },
        expect.any(String),
      ),
    );
    expect(getMessages().map((m) => m.text)).toContain('已生成新的报价版本');
  });

  it('offers an ended quote as the preselected candidate', async () => {
    readers.byId.mockResolvedValue(
      detail({
        quoteSummary: {
          documentId: 'q-1',
          quoteNo: 'QT-1',
          version: 1,
          status: 'EXPIRED',
          ownerAmountMinor: '12800',
        },
      }),
    );
    const { user } = renderQuotes();
    await user.click(
      await screen.findByRole('button', { name: '恢复订单 KR202612010001 的历史报价' }),
    );
    const dialog = screen.getByRole('dialog');
    expect(await within(dialog).findByText('QT-1 · v1 · EXPIRED')).toBeInTheDocument();
    expect(within(dialog).queryByLabelText('终态报价资源标识（受限手工回填）')).toBeNull();
  });

  it('a header replace reads by number; another number unlocks the version and disables it', async () => {
    readers.byNumber.mockResolvedValue(detail());
    const { user } = renderQuotes();
    await screen.findByText('KR202612010001');
    await user.click(screen.getByRole('button', { name: '重新报价' }));
    const dialog = screen.getByRole('dialog', { name: '重新报价' });
    const number = within(dialog).getByLabelText('订单编号');
    const version = within(dialog).getByLabelText('订单业务版本');
    const confirm = within(dialog).getByRole('button', { name: '确认提交' });
    expect(confirm).toBeDisabled();
    await user.type(number, 'kr202612010001');
    await user.click(within(dialog).getByRole('button', { name: '读取订单上下文' }));
    expect(await within(dialog).findByText('KR202612010001 · 巅峰赛冲分')).toBeInTheDocument();
    expect(version).toHaveValue(7);
    expect(version).toBeDisabled();
    expect(confirm).toBeEnabled();
    await user.type(number, '9');
    expect(version).toBeEnabled();
    expect(confirm).toBeDisabled();
  });

  it('shows why a header replace is closed without order.read', async () => {
    const { user } = renderQuotes(['quote.manage']);
    await user.click(await screen.findByRole('button', { name: '重新报价' }));
    expect(
      screen.getByText(
        '当前账号没有 order.read，无法按订单编号精确解析订单，因此不能从此入口重新报价。',
      ),
    ).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '读取订单上下文' })).toBeDisabled();
  });

  it('shows a failed reading of the order', async () => {
    readers.byNumber.mockRejectedValue(new Error('订单不存在'));
    const { user } = renderQuotes();
    await user.click(await screen.findByRole('button', { name: '恢复报价' }));
    const dialog = screen.getByRole('dialog');
    await user.type(within(dialog).getByLabelText('订单编号'), 'KR1{Enter}');
    expect(await within(dialog).findByText('订单上下文读取失败：订单不存在')).toBeInTheDocument();
  });
});
