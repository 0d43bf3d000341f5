// The notification centre operations the bell uses. Reads and writes here show no global
// error message: the bell has its own states and messages.
import { newIdempotencyKey, request, requestPage } from '@/core/api/request';
import { serverNow } from '@/core/time/clock';

export interface NotificationItem {
  notificationId: string;
  documentId?: string;
  kind?: string;
  category?: string;
  title?: string;
  summary?: string;
  eventType?: string;
  resourceType?: string | null;
  resourceLabel?: string | null;
  resourceBusinessNo?: string | null;
  resourceDocumentId?: string | null;
  priority?: string;
  read?: boolean;
  occurredAt?: string;
}

export interface NotificationPage {
  items: NotificationItem[];
  unreadCount: number;
}

function unreadOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

export async function listNotifications(
  query: { page: number; pageSize: number; unread?: boolean; category?: string },
  signal?: AbortSignal,
): Promise<NotificationPage> {
  const page = await requestPage<NotificationItem, { unreadCount?: unknown }>('notificationList', {
    query,
    encryption: 'auto',
    signal,
  });
  return { items: page.items, unreadCount: unreadOf(page.unreadCount) };
}

export async function markNotificationRead(notificationId: string): Promise<void> {
  await request('notificationMarkRead', {
    params: { notificationId },
    encryption: 'auto',
    idempotencyKey: newIdempotencyKey(),
  });
}

/**
 * Marks everything that happened before `before` (server time) as read; the number of
 * notifications newly marked.
 */
export async function markAllNotificationsRead(before: Date): Promise<number> {
  const envelope = await request<{ data?: { updatedCount?: unknown } }>('notificationMarkAllRead', {
    body: { before: before.toISOString() },
    encryption: 'auto',
    idempotencyKey: newIdempotencyKey(),
  });
  return unreadOf(envelope?.data?.updatedCount);
}

/** Everything the activity centre reads and writes; tests hand in their own. */
export interface ActivityApi {
  queueSummary(signal?: AbortSignal): Promise<unknown>;
  listNotifications: typeof listNotifications;
  markRead: typeof markNotificationRead;
  markAllRead: typeof markAllNotificationsRead;
  /** Server clock, epoch milliseconds. */
  serverNow(): number;
}

export const adminActivityApi: ActivityApi = {
  queueSummary: async (signal) => {
    const envelope = await request<{ data?: unknown }>('communicationQueueSummary', {
      encryption: 'auto',
      signal,
    });
    return envelope?.data;
  },
  listNotifications,
  markRead: markNotificationRead,
  markAllRead: markAllNotificationsRead,
  serverNow,
};
