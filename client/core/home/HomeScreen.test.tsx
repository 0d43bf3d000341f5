import { QueryClientProvider } from '@tanstack/react-query';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api/errors';
import { request } from '@/core/api/request';
import { createQueryClient } from '@/core/query';
import HomeScreen, { HEALTH_POLL_MS } from './HomeScreen';

vi.mock('@/core/api/request', () => ({ request: vi.fn() }));
const requestMock = vi.mocked(request);

let healthy = true;
const globalErrors = vi.fn();
let todos: unknown = { data: { todos: { deadOutboxEvents: 2 }, generatedAt: null } };

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

function renderHome() {
  const router = createMemoryRouter(
    [
      { path: '/home', element: <HomeScreen /> },
      { path: '*', element: <Where /> },
    ],
    { initialEntries: ['/home'] },
  );
  // The window's own read policy and global error message, without the second attempt.
  const client = createQueryClient({ notifyError: globalErrors });
  client.setDefaultOptions({
    ...client.getDefaultOptions(),
    queries: { ...client.getDefaultOptions().queries, retry: false },
  });
  return render(
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
}

beforeEach(() => {
  healthy = true;
  todos = { data: { todos: { deadOutboxEvents: 2 }, generatedAt: null } };
  requestMock.mockImplementation(async (key: string) => {
    if (key === 'strapiHealth') {
      if (!healthy) throw new Error('down');
      return null;
    }
    if (todos instanceof Error) throw todos;
    return todos;
  });
});
afterEach(() => {
  vi.useRealTimers();
  requestMock.mockReset();
  globalErrors.mockReset();
});

describe('home screen', () => {
  it('shows only the cards in the reply; the health line turns to "不可达" at the next poll', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderHome();
    expect(await screen.findByText('投递失败事件')).toBeInTheDocument();
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(await screen.findByText('在线')).toBeInTheDocument();
    healthy = false;
    await act(() => vi.advanceTimersByTimeAsync(HEALTH_POLL_MS));
    expect(await screen.findByText('不可达')).toBeInTheDocument();
    expect(screen.getByText('投递失败事件')).toBeInTheDocument();
  });

  it('a card opens its route with redirects applied', async () => {
    todos = { data: { todos: { pendingCompletions: null } } };
    renderHome();
    const card = await screen.findByRole('button', { name: /待验收/ });
    expect(card).toHaveTextContent('0');
    await userEvent.click(card);
    expect(screen.getByTestId('where')).toHaveTextContent(
      '/order-operations/customer-acceptance/pending',
    );
  });

  it('a failed read offers a retry that reads again', async () => {
    todos = new Error('服务暂时不可用，请稍后重试');
    renderHome();
    const retry = await screen.findByRole('button', { name: '待办读取失败，点击重试' });
    todos = { data: { todos: { pendingQuotes: 3 } } };
    await userEvent.click(retry);
    expect(await screen.findByText('待报价')).toBeInTheDocument();
  });

  it('a failed read is shown once, by its own retry button and not as a global message', async () => {
    todos = new ApiError({ status: 503, code: 'HTTP_503', message: '服务暂时不可用，请稍后重试' });
    renderHome();
    expect(
      await screen.findByRole('button', { name: '待办读取失败，点击重试' }),
    ).toBeInTheDocument();
    expect(globalErrors).not.toHaveBeenCalled();
  });
});
