import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { permissionStore } from '@/core/session';
import type { PagedResult } from '@/core/api';
import type { OrderSummary } from '../model/types';
import AllOrdersScreen from './AllOrdersScreen';

const fetchOrders =
  vi.fn<
    (
      query: Record<string, string>,
      paging: { page: number; pageSize: number },
    ) => Promise<PagedResult<OrderSummary>>
  >();

vi.mock('../api', () => ({
  fetchOrders: (query: Record<string, string>, paging: { page: number; pageSize: number }) =>
    fetchOrders(query, paging),
  exportOrders: vi.fn(),
  orderKeys: {
    list: (query: unknown, page: number, pageSize: number) => [
      'orders',
      'list',
      query,
      page,
      pageSize,
    ],
  },
}));

vi.mock('@/core/datepicker', () => ({
  DateRangePicker: () => <div />,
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

function renderAt(path: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/order-operations/orders" element={<AllOrdersScreen />} />
          <Route path="/order-operations/orders/views/pending" element={<p>pending view</p>} />
        </Routes>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

describe('all-orders view', () => {
  beforeEach(() => {
    fetchOrders.mockReset();
    fetchOrders.mockResolvedValue(page([order(1)], 1, 1));
  });
  afterEach(() => permissionStore.reset());

  it('applies a deep link with a trimmed owner number and ignores an unknown status', async () => {
    permissionStore.setReady(['order.read']);
    renderAt('/order-operations/orders?ownerNo=%20V10001%20&status=BOGUS');
    await screen.findByText('KR1');
    expect(fetchOrders).toHaveBeenCalledWith({ ownerNo: 'V10001' }, { page: 1, pageSize: 20 });
    expect(screen.getByText('¥-0.05')).toBeInTheDocument();
  });

  it('fetches again when "查询" is pressed with an unchanged filter on page 1', async () => {
    permissionStore.setReady(['order.read']);
    const user = userEvent.setup({ delay: null });
    renderAt('/order-operations/orders');
    await screen.findByText('KR1');
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetchOrders).toHaveBeenCalledTimes(2));
    expect(fetchOrders.mock.calls[1]).toEqual([{}, { page: 1, pageSize: 20 }]);
  });

  it('moves to the last page when a reply reports fewer pages', async () => {
    permissionStore.setReady(['order.read']);
    // Orders vanish while the operator pages: page 3 comes back reporting only 2 pages.
    fetchOrders.mockImplementation(async (_query, paging) =>
      paging.page < 3 ? page([order(paging.page)], paging.page, 3) : page([], 3, 2),
    );
    const user = userEvent.setup({ delay: null });
    renderAt('/order-operations/orders');
    await screen.findByText('KR1');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    await screen.findByText('KR2');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    await waitFor(() =>
      expect(fetchOrders.mock.calls.map(([, p]) => p.page)).toEqual([1, 2, 3, 2]),
    );
  });

  it('sends an operator without order.read to the first tab they may see', async () => {
    permissionStore.setReady(['assignment.manage']);
    renderAt('/order-operations/orders');
    expect(await screen.findByText('pending view')).toBeInTheDocument();
    expect(fetchOrders).not.toHaveBeenCalled();
  });

  it('shows the table error with a retry', async () => {
    permissionStore.setReady(['order.read']);
    fetchOrders.mockRejectedValueOnce(new Error('服务暂时不可用，请稍后重试'));
    const user = userEvent.setup({ delay: null });
    renderAt('/order-operations/orders');
    expect(await screen.findByText('无法读取订单')).toBeInTheDocument();
    expect(screen.getByText('服务暂时不可用，请稍后重试')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '重新加载' }));
    await screen.findByText('KR1');
  });
});
