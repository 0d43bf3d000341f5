import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { permissionStore, sessionStore } from '@/core/session';
import { MessageViewport } from '@/core/ui/message';
import { CommandPalette, PALETTE_BUTTON_LABEL } from './CommandPalette';
import { provideOrderLookup } from './orderLookup';

function Where() {
  const location = useLocation();
  return <output aria-label="地址">{location.pathname + location.search}</output>;
}

function renderPalette(path = '/home') {
  const router = createMemoryRouter(
    [
      {
        path: '*',
        element: (
          <>
            <button type="button">之前的焦点</button>
            <CommandPalette />
            <Where />
            <MessageViewport />
          </>
        ),
      },
    ],
    { initialEntries: [path] },
  );
  return render(<RouterProvider router={router} />);
}

// Hidden from the accessibility tree while the palette is open.
const where = () => screen.getByRole('status', { name: '地址', hidden: true }).textContent;
const field = () => screen.getByRole('combobox', { name: '搜索页面与订单' });

beforeEach(() => {
  window.localStorage.clear();
  sessionStore.replace({ token: 't', user: { id: 3, roles: [{ code: 'dispatcher' }] } });
  permissionStore.setReady(['order.read', 'withdrawal.read']);
});

afterEach(() => {
  sessionStore.clear(false);
  permissionStore.reset();
});

describe('command palette', { timeout: 30_000 }, () => {
  it('opens with Ctrl+K, finds a screen by pinyin initials and opens it with Enter', async () => {
    renderPalette();
    screen.getByRole('button', { name: '之前的焦点' }).focus();
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(field()).toHaveFocus();
    await userEvent.keyboard('txsp');
    const active = screen.getByRole('option', { selected: true });
    expect(active).toHaveTextContent('提现审批');
    expect(screen.getByRole('listbox')).toContainElement(active);
    await waitFor(() => expect(field()).toHaveAttribute('aria-activedescendant', active.id));
    await userEvent.keyboard('{Enter}');
    expect(where()).toBe('/finance-operations/payments/withdrawals');
    expect(screen.queryByRole('combobox')).not.toBeInTheDocument();
  });

  it('moves with the arrows, Home and End; Escape closes and gives focus back', async () => {
    renderPalette();
    const before = screen.getByRole('button', { name: '之前的焦点' });
    before.focus();
    await userEvent.keyboard('{Control>}k{/Control}');
    const options = screen.getAllByRole('option');
    expect(options.map((o) => o.textContent)).toEqual(
      expect.arrayContaining([expect.stringContaining('订单管理')]),
    );
    await userEvent.keyboard('{End}');
    expect(screen.getByRole('option', { selected: true })).toBe(options.at(-1));
    await userEvent.keyboard('{Home}{ArrowDown}');
    expect(screen.getByRole('option', { selected: true })).toBe(options[1]);
    await waitFor(() => expect(field()).toHaveAttribute('aria-activedescendant', options[1]!.id));
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('combobox')).not.toBeInTheDocument();
    expect(before).toHaveFocus();
  });

  it('opens from the header button and lists the recent screens first', async () => {
    renderPalette('/finance-operations/payments/withdrawals');
    await userEvent.click(screen.getByRole('button', { name: PALETTE_BUTTON_LABEL }));
    const [first] = screen.getAllByRole('option');
    expect(first).toHaveTextContent('提现审批');
    expect(screen.getByText('最近访问')).toBeInTheDocument();
  });

  it('opens an order found by its number', async () => {
    provideOrderLookup(async (orderNo) => ({ documentId: `doc-${orderNo}` }));
    renderPalette();
    await userEvent.keyboard('{Control>}k{/Control}');
    await userEvent.keyboard('KR202612011000');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent(
      '打开订单 KR202612011000',
    );
    await userEvent.keyboard('{Enter}');
    await screen.findByText('/order-operations/orders/doc-KR202612011000');
  });

  it('shows the lookup failure and stays open for another number', async () => {
    provideOrderLookup(() => Promise.reject(new Error('未找到该订单编号，请核对后重试')));
    renderPalette();
    await userEvent.keyboard('{Control>}k{/Control}');
    await userEvent.keyboard('KR202612019999{Enter}');
    expect(await screen.findByText('未找到该订单编号，请核对后重试')).toBeInTheDocument();
    expect(field()).toBeInTheDocument();
    expect(where()).toBe('/home');
  });

  it('opens afresh each time: empty field, first option selected, the last screen recent', async () => {
    renderPalette();
    await userEvent.keyboard('{Control>}k{/Control}');
    await userEvent.keyboard('txsp{Enter}');
    expect(where()).toBe('/finance-operations/payments/withdrawals');
    for (const before of ['', '{End}', 'ddgl']) {
      await userEvent.keyboard('{Control>}k{/Control}');
      expect(field()).toHaveValue('');
      const [first] = screen.getAllByRole('option');
      expect(first).toHaveTextContent('提现审批');
      expect(first).toHaveAttribute('aria-selected', 'true');
      await waitFor(() => expect(field()).toHaveAttribute('aria-activedescendant', first!.id));
      await userEvent.keyboard(`${before}{Escape}`);
      expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    }
  });

  it('ignores an order found after the palette was closed', async () => {
    let answer: (order: { documentId: string }) => void = () => undefined;
    provideOrderLookup(() => new Promise((resolve) => (answer = resolve)));
    renderPalette();
    await userEvent.keyboard('{Control>}k{/Control}');
    await userEvent.keyboard('KR202612011000{Enter}');
    await userEvent.keyboard('{Escape}');
    answer({ documentId: 'doc-late' });
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(field()).not.toHaveAttribute('readonly');
    expect(where()).toBe('/home');
  });
});
