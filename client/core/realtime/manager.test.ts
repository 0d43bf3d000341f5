import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RealtimeEvent } from './events';
import { createHarness } from './testing/harness';
import { chatMessage, conversation, frame, notification } from './testing/frames';
import { STORE_LIMITS } from './store';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

async function connected(permissions = { communication: true, inbox: true, announcements: true }) {
  const h = createHarness();
  h.manager.setPermissions(permissions);
  h.manager.setSession('ADMIN:1');
  await h.connect();
  h.reconciles.length = 0;
  const events: RealtimeEvent[] = [];
  h.manager.subscribeEvent('all', (event) => events.push(event));
  return { ...h, events, send: (text: string) => h.lastSocket().send(text) };
}

const message = (sequence: number, id = `msg-${sequence}`, conversationId = 'conv-1') =>
  frame('message.created', {
    conversationId,
    message: chatMessage({ id, sequence, conversationId }),
  });

describe('receiving events', () => {
  it('delivers two frames with the same eventId once', async () => {
    const h = await connected();
    const text = frame('admin.permissions.changed', undefined, { eventId: 'evt-dup' });
    h.send(text);
    h.send(text);
    expect(h.events).toHaveLength(1);
    expect(h.manager.getSnapshot()).toMatchObject({ receivedEvents: 1, deduplicatedEvents: 1 });
  });

  it('remembers only the last 500 event ids', async () => {
    const h = await connected();
    const send = (id: string) =>
      h.send(frame('admin.permissions.changed', undefined, { eventId: id }));
    for (let i = 0; i <= 500; i += 1) send(`id-${i}`);
    send('id-1');
    expect(h.events).toHaveLength(501);
    send('id-0');
    expect(h.events).toHaveLength(502);
  });

  it('counts malformed and unknown frames and raises each reconcile at most once a second', async () => {
    const h = await connected();
    h.send('{');
    h.send('{');
    h.send(
      JSON.stringify({
        eventId: 'u',
        eventType: 'x.y',
        occurredAt: '2026-12-14T07:39:00Z',
        requestId: 'r',
        data: {},
      }),
    );
    expect(h.reconciles).toEqual([
      ['MALFORMED_EVENT', undefined],
      ['UNKNOWN_EVENT', undefined],
    ]);
    h.clock.local += 1000;
    h.send('{');
    expect(h.reconciles.at(-1)).toEqual(['MALFORMED_EVENT', undefined]);
    expect(h.manager.getSnapshot()).toMatchObject({ malformedEvents: 3, unknownEvents: 1 });
    expect(h.events).toHaveLength(0);
  });

  it.each([
    [
      'no communication permission',
      { communication: false, inbox: true, announcements: true },
      ['admin.permissions.changed'],
    ],
    [
      'no inbox permission',
      { communication: true, inbox: false, announcements: true },
      ['read.updated', 'notification.announcement.published', 'admin.permissions.changed'],
    ],
    [
      'no notification permission',
      { communication: true, inbox: false, announcements: false },
      ['read.updated', 'admin.permissions.changed'],
    ],
  ])('with %s delivers only what the admin may see', async (_name, permissions, delivered) => {
    const h = await connected(permissions);
    h.send(frame('read.updated'));
    h.send(frame('notification.created'));
    h.send(frame('notification.announcement.published'));
    h.send(frame('admin.permissions.changed'));
    expect(h.events.map((e) => e.eventType)).toEqual(delivered);
    expect(h.manager.getSnapshot().latestNotification).toBeNull();
  });

  it('keeps the newest notification while the inbox is readable and clears it on cancel', async () => {
    const h = await connected();
    h.send(frame('notification.announcement.published'));
    expect(h.manager.getSnapshot().latestNotification?.notificationId).toBe('ANNOUNCEMENT:n-1');
    h.send(
      frame('notification.announcement.cancelled', {
        notificationId: 'ANNOUNCEMENT:n-2',
        documentId: 'n-2',
      }),
    );
    expect(h.manager.getSnapshot().latestNotification).not.toBeNull();
    h.send(frame('notification.announcement.cancelled'));
    expect(h.manager.getSnapshot().latestNotification).toBeNull();
    h.send(frame('notification.created', notification('PERSONAL')));
    h.manager.setNotificationPermissions(false, true);
    expect(h.manager.getSnapshot().latestNotification).toBeNull();
  });
});

describe('gap detection', () => {
  it.each([
    ['the next sequence', [5, 6], [], 6],
    ['a jump from 5 to 7', [5, 7], [['SEQUENCE_GAP', 'conv-1']], 7],
    ['an older sequence', [5, 3], [], 5],
  ])('message after message: %s', async (_name, sequences, gaps, latest) => {
    const h = await connected();
    for (const sequence of sequences) h.send(message(sequence));
    expect(h.reconciles).toEqual(gaps);
    expect(h.manager.getSnapshot().latestMessagesByConversation.get('conv-1')?.sequence).toBe(
      latest,
    );
    expect(h.events).toHaveLength(sequences.length);
  });

  it('the same sequence with another id is a gap', async () => {
    const h = await connected();
    h.send(message(5, 'a'));
    h.send(message(5, 'b'));
    expect(h.reconciles).toEqual([['SEQUENCE_GAP', 'conv-1']]);
  });

  it.each([
    ['one step', { latestSequence: 6, version: 4 }, [], 4, 6],
    ['a sequence jump', { latestSequence: 7, version: 4 }, [['SEQUENCE_GAP', 'conv-1']], 4, 7],
    ['a version jump', { latestSequence: 5, version: 5 }, [['VERSION_GAP', 'conv-1']], 5, 5],
    ['an older version with a higher sequence', { latestSequence: 6, version: 2 }, [], 3, 5],
  ])('projection after projection: %s', async (_name, next, gaps, version, latestSequence) => {
    const h = await connected();
    h.send(frame('conversation.updated', conversation()));
    h.send(frame('conversation.updated', conversation(next)));
    expect(h.reconciles).toEqual(gaps);
    expect(h.manager.getSnapshot().conversationProjections.get('conv-1')).toMatchObject({
      version,
      latestSequence,
    });
  });

  it('lets read sequences only rise', async () => {
    const h = await connected();
    const read = (readSequence: number) =>
      frame('read.updated', {
        conversationId: 'conv-1',
        participantType: 'OWNER',
        participantId: 'owner-1',
        readSequence,
        updatedAt: '2026-12-14T07:39:00Z',
      });
    h.send(read(4));
    h.send(read(2));
    expect([...h.manager.getSnapshot().readSequences.values()][0]?.readSequence).toBe(4);
  });
});

describe('bounded store', () => {
  it('drops the conversation inserted first past 100', async () => {
    const h = await connected();
    for (let i = 0; i <= STORE_LIMITS.conversations; i += 1)
      h.send(message(1, `m${i}`, `conv-${i}`));
    const kept = h.manager.getSnapshot().latestMessagesByConversation;
    expect(kept.size).toBe(STORE_LIMITS.conversations);
    expect(kept.has('conv-0')).toBe(false);
    expect(kept.has(`conv-${STORE_LIMITS.conversations}`)).toBe(true);
  });

  it('changes the connection snapshot only when a connection field changes', async () => {
    const h = await connected();
    const before = h.manager.getConnectionSnapshot();
    h.send(message(1));
    expect(h.manager.getConnectionSnapshot()).toBe(before);
    h.manager.setSession(null);
    expect(h.manager.getSnapshot()).toMatchObject({
      status: 'IDLE',
      receivedEvents: 0,
      latestMessage: null,
    });
  });
});

describe('subscribers and handlers', () => {
  it('refuses a second handler with the same id', async () => {
    const h = await connected();
    h.manager.registerHandler('cache', 'all', () => {});
    expect(() => h.manager.registerHandler('cache', 'all', () => {})).toThrow(
      '实时处理器 cache 已注册',
    );
  });

  it('gives events to subscribers of the type, then to handlers; a failure stops no one', async () => {
    const h = await connected();
    const order: string[] = [];
    h.manager.registerHandler('first', ['read.updated'], () => {
      order.push('handler');
      throw new Error('boom');
    });
    h.manager.registerHandler('second', 'all', () => order.push('second'));
    h.manager.subscribeEvent(['read.updated'], () => {
      order.push('subscriber');
      throw new Error('boom');
    });
    h.manager.subscribeEvent(['message.created'], () => order.push('wrong type'));
    h.send(frame('read.updated'));
    expect(order).toEqual(['subscriber', 'handler', 'second']);
    expect(h.reports.map((r) => r[0])).toEqual(['subscriber:read.updated', 'handler:first']);
  });
});
