import { fireEvent, screen, waitFor } from '@testing-library/react';
import type { InitialEntry } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import type { DateRangePickerProps } from '@/core/datepicker';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { OrderSummary } from '../model/types';
import AllOrdersScreen from './AllOrdersScreen';
import AnomaliesScreen from './AnomaliesScreen';
import PendingScreen from './PendingScreen';

const fetchOrders =
  vi.fn<
    (
      query: Record<string, string>,
      paging: { page: number; pageSize: number },
    ) => Promise<PagedResult<OrderSummary>>
  >();

type Paging = { page: number; pageSize: number };
const fetchPending = vi.fn<(query: Record<string, string>, paging: Paging) => Promise<unknown>>();
const fetchAnomalies = vi.fn<(query: Record<string, string>, paging: Paging) => Promise<unknown>>();

vi.mock('../api', () => {
  return {
    fetchOrders: (query: Record<string, string>, paging: Paging) => fetchOrders(query, paging),
    fetchPendingDispatch: (query: Record<string, string>, paging: Paging) =>
      fetchPending(query, paging),
    fetchAnomalies: (query: Record<string, string>, paging: Paging) =>
      fetchAnomalies(query, paging),
    exportOrders: vi.fn(),
    orderKeys: {
      list: ['orders', 'list'],
      pending: ['orders', 'pending'],
      anomalies: ['orders', 'anomalies'],
    },
  };
});

// The range as two plain fields, so a test can set a reversed range.
vi.mock('@/core/datepicker', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@/core/datepicker')>()),
  DateRangePicker: ({ startLabel, endLabel, value, onChange }: DateRangePickerProps) => (
    <>
      <input
        aria-label={startLabel}
        value={value.start}
        onChange={(e) => onChange({ ...value, start: e.target.value })}
      />
      <input
        aria-label={endLabel}
        value={value.end}
        onChange={(e) => onChange({ ...value, end: e.target.value })}
      />
    </>
  ),
}));

const order = (n: number): OrderSummary => ({
  documentId: `doc-${n}`,
  orderNo: `KR${n}`,
  title: `订单 ${n}`,
  gameName: '王者荣耀',
  orderType: 'STANDARD',
  fulfillmentMode: 'SINGLE',
  owner: { nickname: '小鱼', ownerNo: 'V10001' },
  status: 'IN_PROGRESS',
  hasServiceProviderChanged: false,
  progressPercent: 0,
  designatedServiceProvider: null,
  assignedServiceProvider: null,
  orderAmountMinor: '-5',
  updatedAt: '2026-12-01T00:00:00Z',
});

function page(items: OrderSummary[], pageNo: number, pageCount: number): PagedResult<OrderSummary> {
  return { items, page: pageNo, pageSize: 20, pageCount, total: items.length, requestId: 'req-1' };
}

const ALL_ORDERS = '/order-operations/orders';
const PENDING = '/order-operations/orders/views/pending';
const ANOMALIES = '/order-operations/orders/views/anomalies';

const unavailable = () =>
  new ApiError({ status: 503, code: 'HTTP_503', message: '服务暂时不可用，请稍后重试' });

function renderAt(
  entry: InitialEntry,
  permissions: readonly string[],
  pendingView = <p>pending view</p>,
) {
  return renderScreen(<AllOrdersScreen />, {
    path: ALL_ORDERS,
    at: entry,
    permissions,
    routes: [
      { path: PENDING, element: pendingView },
      { path: ANOMALIES, element: <AnomaliesScreen /> },
    ],
  });
}

describe('all-orders view', () => {
  beforeEach(() => {
    fetchOrders.mockReset();
    fetchOrders.mockResolvedValue(page([order(1)], 1, 1));
  });
  it('applies a deep link with a trimmed owner number and ignores an unknown status', async () => {
    renderAt('/order-operations/orders?ownerNo=%20V10001%20&status=BOGUS', ['order.read']);
    await screen.findByText('KR1');
    expect(fetchOrders).toHaveBeenCalledWith({ ownerNo: 'V10001' }, { page: 1, pageSize: 20 });
    expect(screen.getByText('¥-0.05')).toBeInTheDocument();
  });

  it('fetches again when "查询" is pressed with an unchanged filter on page 1', async () => {
    const { user } = renderAt('/order-operations/orders', ['order.read']);
    await screen.findByText('KR1');
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetchOrders).toHaveBeenCalledTimes(2));
    expect(fetchOrders.mock.calls[1]).toEqual([{}, { page: 1, pageSize: 20 }]);
  });

  it('moves to the last page when a reply reports fewer pages', async () => {
    // Orders vanish while the operator pages: page 3 comes back reporting only 2 pages.
    fetchOrders.mockImplementation(async (_query, paging) =>
      paging.page < 3 ? page([order(paging.page)], paging.page, 3) : page([], 3, 2),
    );
    const { user } = renderAt('/order-operations/orders', ['order.read']);
    await screen.findByText('KR1');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    await screen.findByText('KR2');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    await waitFor(() =>
      expect(fetchOrders.mock.calls.map(([, p]) => p.page)).toEqual([1, 2, 3, 2]),
    );
  });

  it('sends an operator without order.read to the first tab they may see', async () => {
    renderAt('/order-operations/orders', ['assignment.manage']);
    expect(await screen.findByText('pending view')).toBeInTheDocument();
    expect(fetchOrders).not.toHaveBeenCalled();
  });

  it('shows the table error with a retry', async () => {
    // The read policy tries a 5xx once more before the table says so.
    fetchOrders.mockRejectedValueOnce(unavailable()).mockRejectedValueOnce(unavailable());
    const { user } = renderAt('/order-operations/orders', ['order.read']);
    expect(await screen.findByText('无法读取订单', {}, { timeout: 4000 })).toBeInTheDocument();
    expect(screen.getByText('服务暂时不可用，请稍后重试')).toBeInTheDocument();
    // Shown once: by the table, not also as a global message.
    expect(getMessages()).toEqual([]);
    await user.click(screen.getByRole('button', { name: '重新加载' }));
    await screen.findByText('KR1');
  });

  it('shows a failed refresh instead of the rows read before', async () => {
    fetchOrders.mockResolvedValueOnce(page([order(1)], 1, 1));
    fetchOrders.mockRejectedValueOnce(unavailable()).mockRejectedValueOnce(unavailable());
    const { user } = renderAt('/order-operations/orders', ['order.read']);
    await screen.findByText('KR1');
    await user.click(screen.getByRole('button', { name: '刷新订单列表' }));
    expect(await screen.findByText('无法读取订单', {}, { timeout: 4000 })).toBeInTheDocument();
    expect(screen.queryByText('KR1')).toBeNull();
  });

  it('focuses the keyword field for the jump list search intent, then drops the intent', async () => {
    const view = renderAt(
      {
        pathname: '/order-operations/orders',
        state: { desktopOrderSearchIntent: { intent: 'focus-order-search', requestId: '12' } },
      },
      ['order.read'],
    );
    const keyword = screen.getByRole('textbox', { name: '订单编号 / 标题' });
    await waitFor(() => expect(keyword).toHaveFocus());
    await waitFor(() => expect(view.location().state).toBeNull());
  });

  it('warns about a reversed range and sends nothing', async () => {
    const { user } = renderAt('/order-operations/orders', ['order.read']);
    await screen.findByText('KR1');
    fireEvent.change(screen.getByLabelText('创建开始'), { target: { value: '2026-12-02T00:00' } });
    fireEvent.change(screen.getByLabelText('创建结束'), { target: { value: '2026-12-01T23:59' } });
    await user.click(screen.getByRole('button', { name: '查询' }));
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'warning', text: '开始时间不能晚于结束时间' }),
    ]);
    expect(fetchOrders).toHaveBeenCalledTimes(1);
  });
});

describe.each([
  {
    view: 'pending',
    path: '/order-operations/orders/views/pending',
    held: ['assignment.manage'],
    fetcher: fetchPending,
    typed: { field: '服务类型 ID', value: ' st-1 ', query: { serviceTypeId: 'st-1' } },
  },
  {
    view: 'anomalies',
    path: '/order-operations/orders/views/anomalies',
    held: ['order.monitor'],
    fetcher: fetchAnomalies,
    typed: { field: '打手编号', value: ' D10001 ', query: { serviceProviderNo: 'D10001' } },
  },
])('$view view filter', ({ path, held, fetcher, typed }) => {
  beforeEach(() => {
    fetcher.mockReset();
    fetcher.mockResolvedValue(page([order(1)], 1, 1));
  });

  it('applies trimmed fields on "查询", reads again when unchanged, and "重置" clears', async () => {
    const { user } = renderAt(path, held, <PendingScreen />);
    await screen.findByText('KR1');
    await user.type(screen.getByRole('textbox', { name: typed.field }), typed.value);
    // Editing alone changes nothing in force.
    expect(fetcher).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetcher).toHaveBeenLastCalledWith(typed.query, expect.anything()));
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetcher).toHaveBeenCalledTimes(3));
    await user.click(screen.getByRole('button', { name: '重置' }));
    await waitFor(() => expect(fetcher).toHaveBeenLastCalledWith({}, { page: 1, pageSize: 20 }));
    expect(screen.getByRole('textbox', { name: typed.field })).toHaveValue('');
  });
});

describe('pending view range', () => {
  it('says a reversed range is invalid and keeps "查询" disabled', async () => {
    fetchPending.mockResolvedValue(page([order(1)], 1, 1));
    renderAt(PENDING, ['assignment.manage'], <PendingScreen />);
    await screen.findByText('KR1');
    fireEvent.change(screen.getByLabelText('创建开始时间'), {
      target: { value: '2026-12-02T00:00' },
    });
    fireEvent.change(screen.getByLabelText('创建结束时间'), {
      target: { value: '2026-12-01T23:59' },
    });
    expect(screen.getByText('结束时间不能早于开始时间')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '查询' })).toBeDisabled();
  });
});
