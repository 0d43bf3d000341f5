import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { validateFrame } from '../../../client/core/realtime/validation';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { openSocket, type Socket } from './lib/wss';

let api: Devapi;
let publisher: string;
beforeAll(async () => {
  api = await startDevapi();
  publisher = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

const BASE = '/admin/notification-center/v1';

const send = (method: string, path: string, body?: unknown, token = publisher) =>
  api.call(method, BASE + path, {
    token,
    headers: { 'idempotency-key': crypto.randomUUID() },
    ...(body === undefined ? {} : { body }),
  });

async function socketFor(email: string): Promise<Socket> {
  const { token } = await api.login(email);
  const ticket = await api.call('POST', '/admin/communication-center/v1/realtime-ticket', {
    token,
    headers: { 'idempotency-key': crypto.randomUUID() },
  });
  const url = new URL(at(ticket.json, 'data.websocketUrl') as string);
  url.searchParams.set('ticket', at(ticket.json, 'data.ticket') as string);
  return openSocket(url.toString(), api.certificatePath);
}

const draft = {
  audience: 'ALL',
  title: '春节期间客服排班调整',
  summary: '2 月 9 日至 2 月 17 日客服在线时间调整为 10:00-22:00。',
  payload: { link: '/notices/spring' },
  priority: 'HIGH',
  expiresAt: null,
};

describe('announcements', () => {
  it('checks the editor fields in order', async () => {
    const cases: [Record<string, unknown>, string][] = [
      [{ ...draft, title: '  ' }, '标题需为 1～120 字'],
      [{ ...draft, summary: '' }, '摘要需为 1～500 字'],
      [{ ...draft, payload: [] }, '扩展数据必须是 JSON 对象'],
      [{ ...draft, payload: { text: 'x'.repeat(8200) } }, '扩展数据不能超过 8 KB'],
      [{ ...draft, expiresAt: '2000-01-01T00:00:00Z' }, '失效时间必须晚于当前时间'],
    ];
    for (const [body, text] of cases) {
      const reply = await send('POST', '/announcements', body);
      expect(reply.status).toBe(400);
      expect(at(reply.json, 'error.message')).toBe(text);
    }
  });

  it('walks draft, edit, publish and cancel with versions', async () => {
    const created = await send('POST', '/announcements', draft);
    expect(created.status).toBe(200);
    const a = at(created.json, 'data') as {
      documentId: string;
      version: number;
      announcementNo: string;
    };
    expect(at(created.json, 'data')).toMatchObject({ status: 'DRAFT', version: 1 });
    expect(a.announcementNo).toMatch(/^GG\d{8}\d{4,}$/);

    const stale = await send('PATCH', `/announcements/${a.documentId}`, {
      ...draft,
      expectedVersion: 2,
    });
    expect(stale.status).toBe(409);
    expect(at(stale.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    const edited = await send('PATCH', `/announcements/${a.documentId}`, {
      ...draft,
      title: '春节客服排班调整（更新）',
      expectedVersion: 1,
    });
    expect(at(edited.json, 'data.version')).toBe(2);

    const published = await send('POST', `/announcements/${a.documentId}/publish`, {
      expectedVersion: 2,
    });
    expect(published.status).toBe(200);
    expect(at(published.json, 'data')).toMatchObject({ status: 'PUBLISHED', version: 3 });
    expect(at(published.json, 'data.publishAt')).toBeTruthy();
    const noEdit = await send('PATCH', `/announcements/${a.documentId}`, {
      ...draft,
      expectedVersion: 3,
    });
    expect(noEdit.status).toBe(409);
    expect(
      (await send('POST', `/announcements/${a.documentId}/publish`, { expectedVersion: 3 })).status,
    ).toBe(409);

    const inbox = await api.call('GET', `${BASE}/notifications?category=SYSTEM`, {
      token: publisher,
    });
    expect((at(inbox.json, 'data') as { documentId: string }[]).map((n) => n.documentId)).toContain(
      a.documentId,
    );
    const read = await send('POST', `/notifications/ANNOUNCEMENT:${a.documentId}/read`);
    expect(read.status).toBe(200);

    const shortReason = await send('POST', `/announcements/${a.documentId}/cancel`, {
      expectedVersion: 3,
      reason: '四个字的',
    });
    expect(shortReason.status).toBe(400);
    const cancelled = await send('POST', `/announcements/${a.documentId}/cancel`, {
      expectedVersion: 3,
      reason: '活动方案调整，撤回公告',
    });
    expect(at(cancelled.json, 'data')).toMatchObject({ status: 'CANCELLED', version: 4 });
    const after = await api.call('GET', `${BASE}/notifications?pageSize=50`, { token: publisher });
    expect(
      (at(after.json, 'data') as { documentId: string }[]).map((n) => n.documentId),
    ).not.toContain(a.documentId);
    // Read receipts are kept for the audit trail.
    const receipts = await api.readStore<{ n: number }>(
      'SELECT COUNT(*) AS n FROM notification_reads r JOIN notifications n ON n.id = r.notification_id WHERE n.document_id = ?',
      a.documentId,
    );
    expect(receipts).toEqual([{ n: 1 }]);
  });

  it('refuses publishing an expired draft', async () => {
    const soon = new Date(Date.now() + 60 * 60 * 1000).toISOString();
    const created = await send('POST', '/announcements', { ...draft, expiresAt: soon });
    const id = at(created.json, 'data.documentId') as string;
    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 2 * 3600 } });
    // Sign-ins do not outlive the jump either.
    publisher = (await api.login('admin@krov.local')).token;
    const late = await send('POST', `/announcements/${id}/publish`, { expectedVersion: 1 });
    expect(late.status).toBe(422);
    expect(at(late.json, 'error.code')).toBe('ANNOUNCEMENT_EXPIRED');
  });

  it('tells permitted sockets about publishing and cancelling, and nobody else', async () => {
    await api.call('POST', '/dev/v1/admins', {
      body: {
        email: 'no-inbox@krov.local',
        password: 'KrovAdmin2026',
        permissionCodes: ['communication-center.read'],
      },
    });
    const reader = await socketFor('dispatcher@krov.local');
    const outsider = await socketFor('no-inbox@krov.local');
    try {
      const created = await send('POST', '/announcements', { ...draft, title: '系统升级通知' });
      const id = at(created.json, 'data.documentId') as string;
      await send('POST', `/announcements/${id}/publish`, { expectedVersion: 1 });
      const published = JSON.parse(await reader.nextText());
      expect(published.eventType).toBe('notification.announcement.published');
      expect(published.data).toMatchObject({ kind: 'ANNOUNCEMENT', documentId: id, read: false });
      expect(validateFrame(JSON.stringify(published)).kind).toBe('ok');

      await send('POST', `/announcements/${id}/cancel`, {
        expectedVersion: 2,
        reason: '内容有误需要撤回',
      });
      const cancelled = JSON.parse(await reader.nextText());
      expect(cancelled.eventType).toBe('notification.announcement.cancelled');
      expect(cancelled.data).toEqual({ notificationId: `ANNOUNCEMENT:${id}`, documentId: id });
      expect(validateFrame(JSON.stringify(cancelled)).kind).toBe('ok');
      await expect(outsider.nextText(800)).rejects.toThrow('no frame in time');
    } finally {
      reader.close();
      outsider.close();
    }
  });

  it('needs the publish code', async () => {
    const { token } = await api.login('dispatcher@krov.local');
    expect((await api.call('GET', `${BASE}/announcements`, { token })).status).toBe(403);
  });
});

describe('inbox', () => {
  it('marks all read before a cut-off and says how many', async () => {
    const { token } = await api.login('support@krov.local');
    const before = new Date(Date.now() + 10 * 24 * 3600 * 1000).toISOString();
    const reply = await send('POST', '/notifications/read-all', { before }, token);
    expect(reply.status).toBe(200);
    expect(typeof at(reply.json, 'data.updatedCount')).toBe('number');
    const page = await api.call('GET', `${BASE}/notifications?unread=true`, { token });
    expect(page.status, page.text).toBe(200);
    expect(at(page.json, 'meta.unreadCount')).toBe(0);
    expect((await api.call('GET', `${BASE}/notifications?category=GAME`, { token })).status).toBe(
      400,
    );
  });
});
