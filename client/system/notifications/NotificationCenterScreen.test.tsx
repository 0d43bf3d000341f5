import { screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { renderScreen } from '@/test/renderScreen';
import NotificationCenterScreen from './NotificationCenterScreen';

const fetchInbox = vi.fn();
const fetchAnnouncements = vi.fn();

vi.mock('./api', () => ({
  announcementKeys: { all: ['announcements'] },
  notificationKeys: { all: ['notifications'] },
  inboxKey: ['notifications', 'center'],
  announcementListKey: ['announcements', 'list'],
  fetchInbox: (...args: unknown[]) => fetchInbox(...args),
  fetchAnnouncements: (...args: unknown[]) => fetchAnnouncements(...args),
  markNotificationRead: vi.fn(),
  markAllNotificationsRead: vi.fn(),
  saveAnnouncement: vi.fn(),
  changeAnnouncement: vi.fn(),
}));

const page = <T,>(items: T[], extra: object = {}) => ({
  items,
  page: 1,
  pageSize: 20,
  pageCount: items.length ? 1 : 0,
  total: items.length,
  requestId: '',
  ...extra,
});

beforeEach(() => {
  fetchInbox.mockReset().mockResolvedValue(
    page(
      [
        {
          notificationId: 'PERSONAL:n1',
          documentId: 'n1',
          kind: 'PERSONAL',
          category: 'ORDER',
          title: '新订单待派单',
          summary: '订单 KR202612160001 已支付',
          resourceType: 'order',
          resourceLabel: '订单',
          resourceBusinessNo: null,
          resourceDocumentId: 'o1',
          read: false,
          priority: 'HIGH',
          occurredAt: '2026-12-16T08:00:00Z',
        },
      ],
      { unreadCount: 3 },
    ),
  );
  fetchAnnouncements.mockReset().mockResolvedValue(page([]));
});

describe('NotificationCenterScreen', { timeout: 20_000 }, () => {
  it('opens the inbox with its unread count and the order resource rules', async () => {
    renderScreen(<NotificationCenterScreen />, {
      path: '/system-management/notifications',
      permissions: ['notification-center.read', 'notification-center.publish'],
    });
    expect(
      await screen.findByRole('tab', { name: '我的通知（3）' }, { timeout: 5000 }),
    ).toHaveAttribute('aria-selected', 'true');
    expect(await screen.findByText('订单编号暂不可用')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '打开关联订单' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /全部已读（3）/ })).toBeInTheDocument();
    expect(fetchAnnouncements).not.toHaveBeenCalled();
  });

  it('shows only announcements to a publish-only admin', async () => {
    renderScreen(<NotificationCenterScreen />, {
      path: '/system-management/notifications',
      permissions: ['notification-center.publish'],
    });
    expect(await screen.findByText('当前筛选条件下暂无公告')).toBeInTheDocument();
    expect(screen.queryByRole('tab', { name: /我的通知/ })).toBeNull();
    await waitFor(() => expect(fetchAnnouncements).toHaveBeenCalled());
    expect(fetchInbox).not.toHaveBeenCalled();
  });

  it('tells an admin without either code', () => {
    renderScreen(<NotificationCenterScreen />, {
      path: '/system-management/notifications',
      permissions: ['order.read'],
    });
    expect(screen.getByText('当前账号没有通知中心权限')).toBeInTheDocument();
  });
});
