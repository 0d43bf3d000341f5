import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import { setHost } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { permissionStore, sessionStore } from '@/core/session';
import { Shell } from './Shell';

function renderShell(path: string) {
  setHost(new MemoryHostHub().window('main', { visible: true }));
  const router = createMemoryRouter(
    [{ element: <Shell />, children: [{ path: '*', element: <p>屏幕</p> }] }],
    { initialEntries: [path] },
  );
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );
}

afterEach(() => {
  sessionStore.clear(false);
  permissionStore.reset();
  setHost(null);
});

describe('workspace shell', { timeout: 30_000 }, () => {
  it('shows the trail, the allowed menu and the account; Ctrl+B collapses the menu', async () => {
    sessionStore.replace({
      token: 't',
      user: { id: 2, firstname: '周', lastname: '调度', email: 'd@krov.local', roles: [] },
    });
    permissionStore.setReady(['assignment.manage', 'order.read']);
    renderShell('/order-operations/orders/views/pending');

    const trail = screen.getByRole('navigation', { name: '面包屑' });
    expect(trail).toHaveTextContent('首页/订单运营/订单管理/待派单');
    const menu = screen.getByRole('navigation', { name: '管理菜单' });
    expect(menu).toHaveTextContent('订单管理');
    expect(menu).not.toHaveTextContent('财务与增长');
    expect(within(menu).getByRole('link', { name: '订单管理' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    expect(
      screen.getByRole('button', { name: '打开账号菜单，当前账号：周 调度' }),
    ).toBeInTheDocument();

    const aside = menu.closest('aside')!;
    expect(aside.className).toContain('w-60');
    await userEvent.keyboard('{Control>}b{/Control}');
    expect(aside.className).toContain('w-14');
    await userEvent.keyboard('{Control>}b{/Control}');
    expect(aside.className).toContain('w-60');
  });
});
