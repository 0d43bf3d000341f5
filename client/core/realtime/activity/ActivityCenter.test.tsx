import { onlineManager } from '@tanstack/react-query';
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearMessages, getMessages } from '@/core/ui/message';
import { renderScreen } from '@/test/renderScreen';
import { RealtimeContext } from '../hooks';
import { RealtimeLifecycle } from '../lifecycle';
import { createHarness } from '../testing/harness';
import { ActivityCenter } from './ActivityCenter';
import { badgeCount, channelLabel, communicationLabel, queueSummaryCount } from './labels';
import type { ActivityApi, NotificationItem } from './notificationApi';

const ALL = ['communication-center.read', 'notification-center.read'];

const item = (over: Partial<NotificationItem> = {}): NotificationItem => ({
  notificationId: 'PERSONAL:n-1',
  kind: 'PERSONAL',
  category: 'ORDER',
  title: '订单已支付',
  summary: '订单 O1 已支付',
  resourceType: 'order',
  resourceDocumentId: 'order-1',
  read: false,
  occurredAt: '2026-12-14T07:38:00Z',
  ...over,
});

function setup({
  codes = ALL,
  unread = 0,
  items = [item()],
  summary = { unassignedSupportCount: 1, myUnreadSupportCount: 2, myUnreadDirectCount: 3 },
  mode = 'ACTIVE',
}: {
  codes?: string[];
  unread?: number;
  items?: NotificationItem[] | Error;
  summary?: unknown;
  mode?: string | Error;
} = {}) {
  const h = createHarness();
  const lifecycle = new RealtimeLifecycle({
    manager: h.manager,
    readCapabilities: () =>
      mode instanceof Error ? Promise.reject(mode) : Promise.resolve({ mode }),
    reloadPermissions: () => {},
    scheduler: { setTimeout: () => 0, clearTimeout: () => {} },
    localNow: () => 0,
  });
  const api = {
    queueSummary: vi.fn(async () => summary),
    listNotifications: vi.fn(async (query: { pageSize: number; unread?: boolean }) => {
      if (query.unread) return { items: [], unreadCount: unread };
      if (items instanceof Error) throw items;
      return { items, unreadCount: unread };
    }),
    markRead: vi.fn(async () => {}),
    markAllRead: vi.fn(async () => 0),
    serverNow: () => Date.parse('2026-12-14T07:39:00Z'),
  } satisfies ActivityApi;
  const view = renderScreen(
    <RealtimeContext.Provider value={{ manager: h.manager, lifecycle }}>
      <ActivityCenter api={api} />
    </RealtimeContext.Provider>,
    { path: '*', at: '/home', permissions: codes },
  );
  return { ...h, lifecycle, api, location: view.location };
}

beforeEach(() => {
  clearMessages();
});
afterEach(() => clearMessages());

describe('activity centre texts', () => {
  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
  ])('count %i shows %s', (n, text) => {
    expect(badgeCount(n)).toBe(text);
  });

  it.each([
    [{ unassignedSupportCount: 1, myUnreadSupportCount: 2, myUnreadDirectCount: 3 }, 6],
    [{ unassignedSupportCount: 4, myUnreadSupportCount: null }, 4],
    [null, 0],
  ])('queue summary %j counts %i', (summary, n) => {
    expect(queueSummaryCount(summary)).toBe(n);
  });

  it('labels the channel by status, or by a failed capabilities read', () => {
    expect(channelLabel('DEGRADED', false)).toBe('实时通道降级，HTTP 已接管；点击立即重试');
    expect(channelLabel('CONNECTED', true)).toBe('实时能力读取失败，点击重试');
    expect(communicationLabel(3)).toBe('打开订单与客服沟通，3 条待处理');
    expect(communicationLabel(0)).toBe('打开订单与客服沟通');
  });
});

describe('ActivityCenter', () => {
  it('is empty without communication and notification permissions', () => {
    setup({ codes: ['order.read'] });
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('hides the bell without notification-center.read', () => {
    setup({ codes: ['communication-center.read'] });
    expect(screen.getByRole('button', { name: '实时通道未启用' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^通知/ })).toBeNull();
  });

  it('follows the channel status and retries a degraded channel when pressed', async () => {
    const h = setup();
    act(() =>
      h.lifecycle.update({
        userId: '7',
        permissionStatus: 'ready',
        permissions: { communication: true, inbox: true, announcements: true },
      }),
    );
    await screen.findByRole('button', { name: '正在连接实时通道' });
    act(() => h.lastSocket().fail());
    const indicator = await screen.findByRole('button', {
      name: '实时通道降级，HTTP 已接管；点击立即重试',
    });
    const before = h.requestTicket.mock.calls.length;
    await userEvent.click(indicator);
    expect(h.requestTicket.mock.calls.length).toBe(before + 1);
  });

  it('counts pending communication work and opens the communication centre', async () => {
    const h = setup();
    act(() =>
      h.lifecycle.update({
        userId: '7',
        permissionStatus: 'ready',
        permissions: { communication: true, inbox: true, announcements: true },
      }),
    );
    const button = await screen.findByRole('button', { name: '打开订单与客服沟通，6 条待处理' });
    await userEvent.click(button);
    expect(h.location().pathname).toBe('/order-operations/communication-center');
  });

  it('shows no pending count while the module is disabled', async () => {
    const h = setup({ mode: 'DISABLED' });
    act(() =>
      h.lifecycle.update({
        userId: '7',
        permissionStatus: 'ready',
        permissions: { communication: true, inbox: true, announcements: true },
      }),
    );
    await screen.findByRole('button', { name: '通信模块已停用，启用后自动恢复' });
    expect(screen.getByRole('button', { name: '打开订单与客服沟通' })).toBeInTheDocument();
    expect(h.api.queueSummary).not.toHaveBeenCalled();
  });

  it('shows "99+" on the bell and lists the newest notifications', async () => {
    setup({
      unread: 150,
      items: [
        item(),
        item({
          notificationId: 'ANNOUNCEMENT:a',
          kind: 'ANNOUNCEMENT',
          read: true,
          resourceType: null,
          title: '系统公告',
        }),
      ],
    });
    const bell = await screen.findByRole('button', { name: '通知，150 条未读' });
    expect(bell).toHaveTextContent('99+');
    await userEvent.click(bell);
    const panel = await screen.findByRole('dialog');
    expect(within(panel).getByText('150 未读')).toBeInTheDocument();
    const rows = await within(panel).findAllByRole('listitem');
    expect(rows).toHaveLength(2);
    expect(within(rows[0]!).getByRole('img', { name: '未读' })).toBeInTheDocument();
    expect(within(rows[0]!).getByText('查看订单')).toBeInTheDocument();
    expect(within(rows[1]!).getByRole('img', { name: '已读' })).toBeInTheDocument();
    expect(within(rows[1]!).queryByText('查看订单')).toBeNull();
  });

  it('marks an unread order notification read and opens the order', async () => {
    const h = setup({ unread: 1 });
    await userEvent.click(await screen.findByRole('button', { name: '通知，1 条未读' }));
    await userEvent.click(await screen.findByRole('button', { name: /订单已支付/ }));
    expect(h.api.markRead).toHaveBeenCalledWith('PERSONAL:n-1');
    expect(h.location().pathname).toBe('/order-operations/orders/order-1');
  });

  it('reports a failed mark-read with its own message', async () => {
    const h = setup({ unread: 1, items: [item({ resourceType: null })] });
    h.api.markRead.mockRejectedValueOnce(new Error('x'));
    await userEvent.click(await screen.findByRole('button', { name: '通知，1 条未读' }));
    await userEvent.click(await screen.findByRole('button', { name: /订单已支付/ }));
    await waitFor(() => expect(getMessages().map((m) => m.text)).toEqual(['标记通知已读失败']));
  });

  it('marks all read before the current server time', async () => {
    const h = setup({ unread: 2 });
    await userEvent.click(await screen.findByRole('button', { name: '通知，2 条未读' }));
    await userEvent.click(await screen.findByRole('button', { name: '全部已读' }));
    expect(h.api.markAllRead).toHaveBeenCalledWith(new Date('2026-12-14T07:39:00Z'));
    await waitFor(() => expect(getMessages().map((m) => m.text)).toEqual(['已全部标记为已读']));
  });

  it.each([
    ['an empty list', [], '暂无新通知'],
    ['a failed read', new Error('服务暂时不可用，请稍后重试'), '服务暂时不可用，请稍后重试'],
    ['a failed read without text', new Error(''), '读取失败'],
  ])('shows %s', async (_name, items, text) => {
    setup({ items });
    await userEvent.click(await screen.findByRole('button', { name: '通知' }));
    // The read policy tries a failed read once more before the panel says so.
    expect(await screen.findByText(text, {}, { timeout: 4000 })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '全部已读' })).toBeNull();
    if (items instanceof Error) {
      expect(screen.getByRole('button', { name: '重试' })).toBeInTheDocument();
      // Shown once: in the panel, not also as a global message.
      expect(getMessages()).toEqual([]);
    }
  });

  it('pauses its reads while the device is offline', async () => {
    onlineManager.setOnline(false);
    try {
      const h = setup({ unread: 3 });
      await userEvent.click(await screen.findByRole('button', { name: '通知' }));
      expect(await screen.findByText('加载中…')).toBeInTheDocument();
      expect(h.api.listNotifications).not.toHaveBeenCalled();
      act(() => onlineManager.setOnline(true));
      expect(await screen.findByRole('button', { name: '通知，3 条未读' })).toBeInTheDocument();
      expect(await screen.findByText('订单已支付')).toBeInTheDocument();
    } finally {
      onlineManager.setOnline(true);
    }
  });

  it('opens the notification centre from "查看全部通知"', async () => {
    const h = setup();
    await userEvent.click(await screen.findByRole('button', { name: '通知' }));
    await userEvent.click(await screen.findByRole('button', { name: '查看全部通知' }));
    expect(h.location().pathname).toBe('/system-management/notifications');
  });
});
