import { describe, expect, it } from 'vitest';
import { REALTIME_EVENT_TYPES, type RealtimeEventType } from './events';
import { charLength, isIsoTime, utf8Length } from './text';
import {
  AT,
  attachment,
  chatMessage,
  conversation,
  envelope,
  frame,
  notification,
  VALID_DATA,
} from './testing/frames';
import { validateFrame } from './validation';

const reasonOf = (text: string) => {
  const result = validateFrame(text);
  return result.kind === 'malformed' ? result.reason : result.kind;
};

describe('text measures', () => {
  it.each([
    ['abc', 3, 3],
    ['通知', 2, 6],
    ['😀', 1, 4],
    ['a😀b', 3, 6],
    ['\ud800', 1, 3],
  ])('%j has %i characters and %i UTF-8 bytes', (text, chars, bytes) => {
    expect(charLength(text)).toBe(chars);
    expect(utf8Length(text)).toBe(bytes);
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });

  it.each([
    ['2026-12-14T07:39:00Z', true],
    ['2026-12-14T07:39:00.123456Z', true],
    ['2026-12-14T15:39:00+08:00', true],
    ['2024-02-29T00:00:00Z', true],
    ['2026-02-29T00:00:00Z', false],
    ['2026-13-01T00:00:00Z', false],
    ['2026-12-14T24:00:00Z', false],
    ['2026-12-14T07:39Z', false],
    ['2026-12-14 07:39:00Z', false],
    ['2026-12-14T07:39:00', false],
    ['2026-12-14T07:39:00+0800', false],
    ['+02026-12-14T07:39:00Z', false],
    ['', false],
  ])('ISO time %j → %s', (text, ok) => {
    expect(isIsoTime(text)).toBe(ok);
  });
});

describe('frame validation', () => {
  it.each(REALTIME_EVENT_TYPES.map((t) => [t]))('accepts a valid %s event, frozen', (type) => {
    const result = validateFrame(frame(type));
    expect(result.kind).toBe('ok');
    if (result.kind !== 'ok') return;
    expect(result.event.eventType).toBe(type);
    expect(Object.isFrozen(result.event)).toBe(true);
    expect(Object.isFrozen(result.event.data)).toBe(true);
  });

  it('tells unknown event types apart from malformed frames', () => {
    expect(validateFrame(JSON.stringify(envelope('order.paid', {})))).toEqual({
      kind: 'unknown',
      eventType: 'order.paid',
    });
  });

  it.each([
    ['not JSON', '{"eventId":', 'INVALID_JSON'],
    ['an array', '[]', 'INVALID_ENVELOPE'],
    ['a binary frame', new ArrayBuffer(2), 'INVALID_ENVELOPE'],
    ['an extra envelope field', { extra: 1 }, 'INVALID_ENVELOPE'],
    ['an empty eventId', { eventId: '' }, 'INVALID_ENVELOPE'],
    ['an eventId of 257 characters', { eventId: 'e'.repeat(257) }, 'INVALID_ENVELOPE'],
    ['a numeric eventType', { eventType: 7 }, 'INVALID_ENVELOPE'],
    ['occurredAt without zone', { occurredAt: '2026-12-14T07:39:00' }, 'INVALID_ENVELOPE'],
    ['a missing requestId', { requestId: undefined }, 'INVALID_ENVELOPE'],
    ['data as a list', { data: [] }, 'INVALID_ENVELOPE'],
    ['data null', { data: null }, 'INVALID_ENVELOPE'],
  ])('rejects %s', (_name, change, reason) => {
    const text =
      typeof change === 'string' || change instanceof ArrayBuffer
        ? change
        : JSON.stringify({ ...envelope('read.updated', VALID_DATA['read.updated']), ...change });
    const result = validateFrame(text);
    expect(result).toEqual({ kind: 'malformed', reason });
  });

  it('bounds the frame at 65536 characters and 65536 UTF-8 bytes', () => {
    const base = frame('system.error', { code: 'INTERNAL_ERROR', message: 'x', retryable: true });
    const padded = (extra: number, unit = ' ') => base.slice(0, -1) + unit.repeat(extra) + '}';
    const exact = padded(65536 - base.length);
    expect(exact.length).toBe(65536);
    expect(reasonOf(exact)).toBe('ok');
    expect(reasonOf(padded(65537 - base.length))).toBe('INVALID_ENVELOPE');
    // Few characters, too many bytes: refused by size before it is even parsed.
    const wide = '通'.repeat(22000);
    expect(reasonOf(wide)).toBe('INVALID_ENVELOPE');
    expect(reasonOf('通'.repeat(21000))).toBe('INVALID_JSON');
  });

  const payloadCases: [string, RealtimeEventType, unknown][] = [
    [
      'message with an unknown field',
      'message.created',
      { ...VALID_DATA['message.created'], x: 1 },
    ],
    [
      'message whose conversation differs',
      'message.created',
      { conversationId: 'conv-2', message: chatMessage() },
    ],
    [
      'message sequence 0',
      'message.created',
      { conversationId: 'conv-1', message: chatMessage({ sequence: 0 }) },
    ],
    [
      'TEXT message with an attachment',
      'message.created',
      { conversationId: 'conv-1', message: chatMessage({ attachments: [attachment()] }) },
    ],
    [
      'MEDIA message with text',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({ type: 'MEDIA', attachments: [attachment()] }),
      },
    ],
    [
      'MIXED message without attachment',
      'message.created',
      { conversationId: 'conv-1', message: chatMessage({ type: 'MIXED' }) },
    ],
    [
      'ten attachments',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({
          type: 'MEDIA',
          text: null,
          attachments: Array.from({ length: 10 }, () => attachment()),
        }),
      },
    ],
    [
      'attachment with a leading-zero size',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({
          type: 'MEDIA',
          text: null,
          attachments: [attachment({ sizeBytes: '01' })],
        }),
      },
    ],
    [
      'attachment with a relative url',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({
          type: 'MEDIA',
          text: null,
          attachments: [attachment({ url: '/a.png' })],
        }),
      },
    ],
    [
      'attachment with an unknown field',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({
          type: 'MEDIA',
          text: null,
          attachments: [attachment({ thumbnail: 'x' })],
        }),
      },
    ],
    [
      'avatar with a javascript address',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({ senderAvatarUrl: 'javascript:alert(1)' }),
      },
    ],
    [
      'avatar with surrounding white space',
      'message.created',
      { conversationId: 'conv-1', message: chatMessage({ senderAvatarUrl: ' /a.png' }) },
    ],
    [
      'text of 2001 characters',
      'message.created',
      { conversationId: 'conv-1', message: chatMessage({ text: '字'.repeat(2001) }) },
    ],
    ['conversation version 0', 'conversation.updated', conversation({ version: 0 })],
    [
      'ORDER conversation with a direct target',
      'conversation.updated',
      conversation({ directTargetType: 'OWNER' }),
    ],
    [
      'DIRECT conversation without its origin admin',
      'conversation.updated',
      conversation({
        type: 'DIRECT',
        directTargetType: 'OWNER',
        directTargetBusinessId: 'V12345',
      }),
    ],
    [
      'DIRECT owner target with a provider number',
      'conversation.updated',
      conversation({
        type: 'DIRECT',
        directTargetType: 'OWNER',
        directTargetBusinessId: 'D12345',
        originAdminId: '1',
        originAdminName: '客服甲',
      }),
    ],
    [
      'DIRECT target with four digits',
      'conversation.updated',
      conversation({
        type: 'DIRECT',
        directTargetType: 'SERVICE_PROVIDER',
        directTargetBusinessId: 'D1234',
        originAdminId: '1',
        originAdminName: '客服甲',
      }),
    ],
    [
      'conversation without supportRound',
      'conversation.updated',
      (() => {
        const c = conversation();
        delete c.supportRound;
        return c;
      })(),
    ],
    [
      'read update with a negative sequence',
      'read.updated',
      { ...VALID_DATA['read.updated'], readSequence: -1 },
    ],
    [
      'read update by an unknown participant type',
      'read.updated',
      { ...VALID_DATA['read.updated'], participantType: 'ROBOT' },
    ],
    [
      'personal notification with an announcement id',
      'notification.created',
      notification('PERSONAL', { notificationId: 'ANNOUNCEMENT:n-1' }),
    ],
    [
      'announcement event carrying a personal notification',
      'notification.announcement.published',
      notification('PERSONAL'),
    ],
    [
      'read notification without readAt',
      'notification.created',
      notification('PERSONAL', { read: true, readAt: null }),
    ],
    [
      'unread notification with readAt',
      'notification.created',
      notification('PERSONAL', { read: false, readAt: AT }),
    ],
    [
      'notification payload over 8192 bytes',
      'notification.created',
      notification('PERSONAL', { payload: { text: '通'.repeat(2800) } }),
    ],
    [
      'notification payload as a list',
      'notification.created',
      notification('PERSONAL', { payload: [] }),
    ],
    [
      'cancellation of a personal notification',
      'notification.announcement.cancelled',
      { notificationId: 'PERSONAL:n-1', documentId: 'n-1' },
    ],
    ['unknown permission reason', 'admin.permissions.changed', { reason: 'OTHER' }],
    [
      'system error with an unknown code',
      'system.error',
      { code: 'BOOM', message: 'x', retryable: true },
    ],
    [
      'system error with modeVersion 0',
      'system.error',
      { code: 'INTERNAL_ERROR', message: 'x', retryable: true, modeVersion: 0 },
    ],
    [
      'system error with a 501-character message',
      'system.error',
      { code: 'INTERNAL_ERROR', message: 'x'.repeat(501), retryable: true },
    ],
  ];

  it.each(payloadCases)('rejects a %s as INVALID_PAYLOAD', (_name, type, data) => {
    expect(validateFrame(frame(type, data))).toEqual({
      kind: 'malformed',
      reason: 'INVALID_PAYLOAD',
    });
  });

  it.each<[string, RealtimeEventType, unknown]>([
    [
      'DIRECT conversation with a provider target',
      'conversation.updated',
      conversation({
        type: 'DIRECT',
        orderNo: null,
        directTargetType: 'SERVICE_PROVIDER',
        directTargetBusinessId: 'D000123',
        originAdminId: '1',
        originAdminName: '客服甲',
      }),
    ],
    [
      'ORDER conversation with null direct fields',
      'conversation.updated',
      conversation({ directTargetType: null, originAdminId: null }),
    ],
    [
      'MIXED message at the limits',
      'message.created',
      {
        conversationId: 'conv-1',
        message: chatMessage({
          type: 'MIXED',
          text: '字'.repeat(2000),
          senderAvatarUrl: null,
          attachments: Array.from({ length: 9 }, () =>
            attachment({ fileNo: null, url: null, sizeBytes: '0', durationSeconds: 1.5 }),
          ),
        }),
      },
    ],
    [
      'read notification with readAt and a label',
      'notification.created',
      notification('PERSONAL', { read: true, readAt: AT, resourceLabel: '订单' }),
    ],
    [
      'system error with modeVersion',
      'system.error',
      { code: 'COMMUNICATION_MODULE_DISABLED', message: '停用', retryable: false, modeVersion: 2 },
    ],
  ])('accepts a %s', (_name, type, data) => {
    expect(validateFrame(frame(type, data)).kind).toBe('ok');
  });
});
