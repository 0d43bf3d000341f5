import { screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { renderScreen } from '@/test/renderScreen';
import { Shell } from './Shell';

describe('workspace shell', { timeout: 30_000 }, () => {
  it('shows the trail, the allowed menu and the account; Ctrl+B collapses the menu', async () => {
    renderScreen(<Shell />, {
      path: '*',
      at: '/order-operations/orders/views/pending',
      user: { id: 2, firstname: '周', lastname: '调度', email: 'd@krov.local', roles: [] },
      permissions: ['assignment.manage', 'order.read'],
    });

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
