// The notification centre's operations. The inbox shares the bell's operations and key family,
// so live events mark both stale.
import { request, requestPage, type PagedResult } from '@/core/api';
import type { AppliedQuery, Paging } from '@/core/list';
import { announcementKeys, notificationKeys } from '@/core/realtime';
import {
  markAllNotificationsRead,
  markNotificationRead,
  type NotificationItem,
} from '@/core/realtime/activity/notificationApi';

export { announcementKeys, markAllNotificationsRead, markNotificationRead, notificationKeys };
export type { NotificationItem };

export const inboxKey = [...notificationKeys.all, 'center'] as const;
export const announcementListKey = [...announcementKeys.all, 'list'] as const;

export interface Announcement {
  documentId: string;
  announcementNo: string;
  audience: string;
  title: string;
  summary: string;
  payload: Record<string, unknown>;
  priority: string;
  expiresAt: string | null;
  status: string;
  version: number;
  publishAt: string | null;
  updatedAt: string | null;
}

export type InboxPage = PagedResult<NotificationItem> & { unreadCount?: number };

export async function fetchInbox(
  query: AppliedQuery,
  paging: Paging,
  signal?: AbortSignal,
): Promise<InboxPage> {
  return requestPage<NotificationItem, { unreadCount?: number }>('notificationList', {
    query: { ...query, ...paging },
    encryption: 'auto',
    signal,
  });
}

export function fetchAnnouncements(query: AppliedQuery, paging: Paging, signal?: AbortSignal) {
  return requestPage<Announcement>('notificationAnnouncementsList', {
    query: { ...query, ...paging },
    encryption: 'auto',
    signal,
  });
}

export interface AnnouncementBody {
  audience: string;
  title: string;
  summary: string;
  payload: Record<string, unknown>;
  priority: string;
  expiresAt: string | null;
}

const data = async <T>(reply: Promise<{ data?: T }>): Promise<T> => (await reply).data as T;

export function saveAnnouncement(
  input: { documentId?: string; expectedVersion?: number; body: AnnouncementBody },
  idempotencyKey: string,
) {
  return data<Announcement>(
    input.documentId
      ? request('notificationAnnouncementsUpdate', {
          params: { documentId: input.documentId },
          body: { ...input.body, expectedVersion: input.expectedVersion },
          idempotencyKey,
          encryption: 'auto',
        })
      : request('notificationAnnouncementsCreate', {
          body: input.body,
          idempotencyKey,
          encryption: 'auto',
        }),
  );
}

export function changeAnnouncement(
  input: {
    documentId: string;
    action: 'publish' | 'cancel';
    expectedVersion: number;
    reason?: string;
  },
  idempotencyKey: string,
) {
  return data<Announcement>(
    request(
      input.action === 'publish'
        ? 'notificationAnnouncementsPublish'
        : 'notificationAnnouncementsCancel',
      {
        params: { documentId: input.documentId },
        body:
          input.action === 'publish'
            ? { expectedVersion: input.expectedVersion }
            : { expectedVersion: input.expectedVersion, reason: input.reason },
        idempotencyKey,
        encryption: 'auto',
      },
    ),
  );
}
