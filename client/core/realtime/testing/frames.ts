// Valid example payloads of every event type, for tests and the validator benchmark.
import type { RealtimeEventType } from '../events';

export const AT = '2026-12-14T07:39:00.000Z';

export function chatMessage(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'msg-5',
    conversationId: 'conv-1',
    sequence: 5,
    clientMessageId: 'client-5',
    senderType: 'OWNER',
    senderId: 'owner-1',
    senderNameSnapshot: '老板甲',
    senderAvatarUrl: '/uploads/avatar.png',
    type: 'TEXT',
    text: '你好',
    attachments: [],
    createdAt: AT,
    ...overrides,
  };
}

export function attachment(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    documentId: 'file-1',
    fileNo: 'F0001',
    purpose: 'CHAT_ATTACHMENT',
    status: 'ACTIVE',
    mediaType: 'IMAGE',
    mimeType: 'image/png',
    url: 'https://files.example.com/a.png',
    originalFilename: 'a.png',
    sizeBytes: '2048',
    width: 640,
    height: 480,
    validationStatus: 'PASSED',
    ...overrides,
  };
}

export function conversation(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: 'conv-1',
    type: 'ORDER',
    status: 'OPEN',
    orderNo: 'O2026121400001',
    assignmentSequence: 1,
    supportRound: null,
    supportRoundOpenedAt: null,
    assigneeAdminId: null,
    assigneeAdminName: null,
    closedAt: null,
    closedByAdminId: null,
    closeReason: null,
    latestSequence: 5,
    lastMessagePreview: '你好',
    version: 3,
    updatedAt: AT,
    ...overrides,
  };
}

export function notification(
  kind: 'PERSONAL' | 'ANNOUNCEMENT' = 'PERSONAL',
  overrides: Record<string, unknown> = {},
): Record<string, unknown> {
  return {
    notificationId: `${kind}:n-1`,
    documentId: 'n-1',
    kind,
    category: 'ORDER',
    eventType: 'ORDER_PAID',
    title: '订单已支付',
    summary: '订单 O2026121400001 已支付',
    resourceType: 'order',
    resourceBusinessNo: 'O2026121400001',
    resourceDocumentId: 'order-1',
    payload: { orderNo: 'O2026121400001' },
    priority: 'NORMAL',
    read: false,
    readAt: null,
    occurredAt: AT,
    ...overrides,
  };
}

export const VALID_DATA: Readonly<Record<RealtimeEventType, Record<string, unknown>>> = {
  'message.created': { conversationId: 'conv-1', message: chatMessage() },
  'conversation.updated': conversation(),
  'read.updated': {
    conversationId: 'conv-1',
    participantType: 'OWNER',
    participantId: 'owner-1',
    readSequence: 4,
    updatedAt: AT,
  },
  'notification.created': notification('PERSONAL'),
  'notification.announcement.published': notification('ANNOUNCEMENT'),
  'notification.announcement.cancelled': { notificationId: 'ANNOUNCEMENT:n-1', documentId: 'n-1' },
  'admin.permissions.changed': { reason: 'ROLE_PERMISSIONS_CHANGED' },
  'system.error': {
    code: 'REALTIME_SYNC_REQUIRED',
    message: '需要重新同步',
    retryable: true,
  },
};

let counter = 0;

export function envelope(
  eventType: string,
  data: unknown,
  overrides: Record<string, unknown> = {},
): Record<string, unknown> {
  counter += 1;
  return {
    eventId: `evt-${counter}`,
    eventType,
    occurredAt: AT,
    requestId: `req-${counter}`,
    data,
    ...overrides,
  };
}

export function frame(
  eventType: RealtimeEventType,
  data: unknown = VALID_DATA[eventType],
  overrides: Record<string, unknown> = {},
): string {
  return JSON.stringify(envelope(eventType, data, overrides));
}
