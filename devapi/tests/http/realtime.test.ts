import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { openSocket } from './lib/wss';

let api: Devapi;
beforeAll(async () => {
  api = await startDevapi();
});
afterAll(() => api.stop());

const ISO = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/;

async function ticketFor(token: string) {
  const reply = await api.call('POST', '/admin/communication-center/v1/realtime-ticket', {
    token,
    headers: { 'idempotency-key': crypto.randomUUID() },
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as {
    ticket: string;
    expiresAt: string;
    expiresInSeconds: number;
    websocketUrl: string;
  };
}

const connectUrl = (ticket: { ticket: string; websocketUrl: string }) => {
  const url = new URL(ticket.websocketUrl);
  url.searchParams.set('ticket', ticket.ticket);
  return url.toString();
};

describe('realtime channel', () => {
  it('issues a ticket the console accepts', async () => {
    const { token } = await api.login('support@krov.local');
    const ticket = await ticketFor(token);
    expect(ticket.ticket.length).toBeGreaterThanOrEqual(32);
    expect(ticket.ticket.length).toBeLessThanOrEqual(512);
    expect(ticket.ticket.trim()).toBe(ticket.ticket);
    expect(ticket.expiresInSeconds).toBeGreaterThanOrEqual(10);
    expect(ticket.expiresInSeconds).toBeLessThanOrEqual(300);
    expect(ticket.expiresAt).toMatch(ISO);
    expect(ticket.websocketUrl).toBe(api.websocketUrl);
    expect(ticket.websocketUrl.startsWith('wss://127.0.0.1:')).toBe(true);
  });

  it('delivers a valid notification event over wss and accepts a ticket only once', async () => {
    const { token } = await api.login('support@krov.local');
    const ticket = await ticketFor(token);
    const socket = await openSocket(connectUrl(ticket), api.certificatePath);
    expect(socket.status).toBe(101);
    try {
      const created = await api.call('POST', '/dev/v1/notifications', {
        body: {
          email: 'support@krov.local',
          title: '新的售后工单',
          summary: '订单 KR202612160027 发起售后，请尽快受理。',
          category: 'ORDER',
          priority: 'HIGH',
          resourceType: 'order',
          resourceBusinessNo: 'KR202612160027',
        },
      });
      expect(created.status).toBe(200);
      const event = JSON.parse(await socket.nextText());
      expect(Object.keys(event).sort()).toEqual([
        'data',
        'eventId',
        'eventType',
        'occurredAt',
        'requestId',
      ]);
      expect(event.eventType).toBe('notification.created');
      expect(event.occurredAt).toMatch(ISO);
      expect(event.data).toMatchObject({
        kind: 'PERSONAL',
        category: 'ORDER',
        title: '新的售后工单',
        read: false,
        readAt: null,
        priority: 'HIGH',
      });
      expect(event.data.notificationId).toBe(`PERSONAL:${event.data.documentId}`);
      expect(event.data.occurredAt).toMatch(ISO);

      const inbox = await api.call(
        'GET',
        '/admin/notification-center/v1/notifications?page=1&pageSize=1&unread=true',
        { token },
      );
      expect(at(inbox.json, 'data.0.notificationId')).toBe(event.data.notificationId);
      // Two seeded notices, two announcements and this one.
      expect(at(inbox.json, 'meta.unreadCount')).toBe(5);
    } finally {
      socket.close();
    }
    const reused = await openSocket(connectUrl(ticket), api.certificatePath);
    expect(reused.status).toBe(401);
    reused.close();
  });

  it('tells an admin when a role assignment changes', async () => {
    const { token } = await api.login('dispatcher@krov.local');
    const socket = await openSocket(connectUrl(await ticketFor(token)), api.certificatePath);
    try {
      await api.call('POST', '/dev/v1/role-assignments', {
        body: { email: 'dispatcher@krov.local', roleCode: 'auditor', assigned: true },
      });
      const event = JSON.parse(await socket.nextText());
      expect(event.eventType).toBe('admin.permissions.changed');
      expect(event.data).toEqual({ reason: 'ROLE_ASSIGNMENT_CHANGED' });
    } finally {
      socket.close();
    }
  });

  it('lets test control push a raw frame and drop every socket', async () => {
    const { token } = await api.login('support@krov.local');
    const socket = await openSocket(connectUrl(await ticketFor(token)), api.certificatePath);
    const pushed = await api.call('POST', '/dev/v1/realtime/frames', {
      body: { email: 'support@krov.local', frame: '{"not":"an event"}' },
    });
    expect(at(pushed.json, 'data.delivered')).toBe(1);
    expect(await socket.nextText()).toBe('{"not":"an event"}');
    const dropped = await api.call('POST', '/dev/v1/realtime/drop');
    expect(at(dropped.json, 'data.dropped')).toBe(1);
    await socket.closed;
  });

  it('reads the notification inbox and marks items read', async () => {
    const { token } = await api.login('dispatcher@krov.local');
    const list = await api.call('GET', '/admin/notification-center/v1/notifications?pageSize=10', {
      token,
    });
    expect(at(list.json, 'meta')).toMatchObject({ page: 1, pageSize: 10, unreadCount: 4 });
    const first = at(list.json, 'data.0') as { notificationId: string };
    const marked = await api.call(
      'POST',
      `/admin/notification-center/v1/notifications/${encodeURIComponent(first.notificationId)}/read`,
      { token, headers: { 'idempotency-key': crypto.randomUUID() } },
    );
    expect(at(marked.json, 'data.read')).toBe(true);
    const all = await api.call('POST', '/admin/notification-center/v1/notifications/read-all', {
      token,
      body: { before: new Date(Date.now() + 60000).toISOString() },
    });
    expect(at(all.json, 'data.updatedCount')).toBe(3);
  });

  it('counts the support queue from the conversations', async () => {
    const { token } = await api.login('support@krov.local');
    const summary = await api.call('GET', '/admin/communication-center/v1/queue-summary', {
      token,
    });
    expect(at(summary.json, 'data')).toMatchObject({
      unassignedSupportCount: 2,
      myUnreadSupportCount: 1,
      myUnreadDirectCount: 1,
    });
    const caps = await api.call('GET', '/admin/communication-center/v1/capabilities', { token });
    expect(at(caps.json, 'data.mode')).toBe('ACTIVE');
  });
});
