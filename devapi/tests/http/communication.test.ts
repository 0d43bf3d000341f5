import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { validateFrame } from '../../../client/core/realtime/validation';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { openSocket, type Socket } from './lib/wss';

const BASE = '/admin/communication-center/v1';

let api: Devapi;
let support: string;
let dispatcher: string;
let admin: string;

beforeAll(async () => {
  api = await startDevapi();
  support = (await api.login('support@krov.local')).token;
  dispatcher = (await api.login('dispatcher@krov.local')).token;
  admin = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

interface Conversation {
  id: string;
  type: string;
  status: string;
  version: number;
  latestSequence: number;
  readSequence: number;
  unreadCount: number;
  assigneeAdminId: string | null;
  subject: string | null;
  counterpart: { businessId: string; participantType: string } | null;
}
interface Message {
  id: string;
  sequence: number;
  clientMessageId: string;
  text: string | null;
}

const post = (token: string, path: string, body: unknown) =>
  api.call('POST', BASE + path, {
    token,
    body,
    headers: { 'idempotency-key': crypto.randomUUID() },
  });

async function conversations(token: string, query = '') {
  const status = query.includes('status=') ? '' : 'status=ALL';
  const reply = await api.call('GET', `${BASE}/conversations?${status}${query}`, { token });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as { items: Conversation[]; page: { nextCursor: string | null } };
}

async function conversation(token: string, id: string) {
  const reply = await api.call('GET', `${BASE}/conversations/${id}`, { token });
  return { status: reply.status, data: at(reply.json, 'data') as Conversation };
}

async function find(token: string, match: (c: Conversation) => boolean) {
  const found = (await conversations(token)).items.find(match);
  if (!found) throw new Error('no such conversation');
  return found;
}

async function partyMessage(id: string, body: Record<string, unknown>) {
  const reply = await api.call('POST', `/dev/v1/communication/conversations/${id}/party-messages`, {
    body: { party: 'OWNER', ...body },
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as Message;
}

async function settings(body: Record<string, unknown>) {
  const reply = await api.call('POST', '/dev/v1/communication/settings', { body });
  expect(reply.status).toBe(200);
}

async function socketFor(token: string): Promise<Socket> {
  const ticket = at((await post(token, '/realtime-ticket', undefined)).json, 'data') as {
    ticket: string;
    websocketUrl: string;
  };
  const url = new URL(ticket.websocketUrl);
  url.searchParams.set('ticket', ticket.ticket);
  const socket = await openSocket(url.toString(), api.certificatePath);
  expect(socket.status).toBe(101);
  return socket;
}

describe('conversation queue', () => {
  it('pages by cursor without repeats and filters by type, status and text', async () => {
    const first = await api.call('GET', `${BASE}/conversations?status=ALL&limit=3`, {
      token: support,
    });
    const page1 = at(first.json, 'data') as { items: Conversation[]; page: { nextCursor: string } };
    expect(page1.items).toHaveLength(3);
    expect(page1.page.nextCursor).toBeTruthy();
    const second = await api.call(
      'GET',
      `${BASE}/conversations?status=ALL&limit=3&cursor=${encodeURIComponent(page1.page.nextCursor)}`,
      { token: support },
    );
    const page2 = at(second.json, 'data') as { items: Conversation[] };
    const ids = [...page1.items, ...page2.items].map((c) => c.id);
    expect(new Set(ids).size).toBe(ids.length);

    const direct = await conversations(support, '&type=DIRECT');
    expect(direct.items.every((c) => c.type === 'DIRECT')).toBe(true);
    const closed = await conversations(support, '&status=CLOSED');
    expect(closed.items.every((c) => c.status === 'CLOSED')).toBe(true);
    const bySubject = await conversations(support, `&q=${encodeURIComponent('退款申请')}`);
    expect(bySubject.items.map((c) => c.subject)).toEqual(['退款申请进度']);
    const bad = await api.call('GET', `${BASE}/conversations?cursor=nonsense`, { token: support });
    expect(bad.status).toBe(400);
    const long = await api.call('GET', `${BASE}/conversations?q=${'字'.repeat(81)}`, {
      token: support,
    });
    expect(long.status).toBe(400);
  });

  it('keeps an isolated direct conversation to its own admins, or shows it when shared', async () => {
    const closedByDispatcher = await find(dispatcher, (c) => c.subject === '订单回访');
    expect((await conversation(support, closedByDispatcher.id)).status).toBe(404);
    const supportList = await conversations(support, '&type=DIRECT');
    expect(supportList.items.map((c) => c.id)).not.toContain(closedByDispatcher.id);
    expect((await conversation(admin, closedByDispatcher.id)).status).toBe(200);
    await settings({ directConversationAccessMode: 'SHARED_VISIBLE' });
    try {
      expect((await conversation(support, closedByDispatcher.id)).status).toBe(200);
    } finally {
      await settings({ directConversationAccessMode: 'PER_ADMIN_ISOLATED' });
    }
  });
});

describe('messages', () => {
  it('pages newest first by cursor and ascending after a sequence', async () => {
    const order = await find(support, (c) => c.type === 'ORDER' && c.status === 'OPEN');
    const newest = await api.call('GET', `${BASE}/conversations/${order.id}/messages?limit=3`, {
      token: support,
    });
    const page = at(newest.json, 'data') as {
      items: Message[];
      page: { nextCursor: string; hasMore: boolean };
      latestSequence: number;
    };
    expect(page.latestSequence).toBe(order.latestSequence);
    expect(page.items.map((m) => m.sequence)).toEqual([
      order.latestSequence - 2,
      order.latestSequence - 1,
      order.latestSequence,
    ]);
    expect(page.page.hasMore).toBe(true);
    const older = await api.call(
      'GET',
      `${BASE}/conversations/${order.id}/messages?limit=3&cursor=${page.page.nextCursor}`,
      { token: support },
    );
    expect((at(older.json, 'data.items') as Message[]).map((m) => m.sequence)).toEqual([
      order.latestSequence - 5,
      order.latestSequence - 4,
      order.latestSequence - 3,
    ]);
    const after = await api.call(
      'GET',
      `${BASE}/conversations/${order.id}/messages?afterSequence=${order.latestSequence - 2}&limit=1`,
      { token: support },
    );
    expect(at(after.json, 'data.items.0.sequence')).toBe(order.latestSequence - 1);
    expect(at(after.json, 'data.page.hasMore')).toBe(true);
  });

  it('sends once per client message id and announces valid frames to who may see it', async () => {
    const order = await find(support, (c) => c.type === 'ORDER' && c.status === 'OPEN');
    const supportSocket = await socketFor(support);
    const dispatcherSocket = await socketFor(dispatcher);
    try {
      const clientMessageId = `admin:${crypto.randomUUID()}`;
      const body = { clientMessageId, text: '  已为您加急处理，请稍候。  ' };
      const first = await post(support, `/conversations/${order.id}/messages`, body);
      expect(first.status).toBe(200);
      const sent = at(first.json, 'data') as Message;
      expect(sent).toMatchObject({
        sequence: order.latestSequence + 1,
        clientMessageId,
        text: '已为您加急处理，请稍候。',
      });
      const replay = await post(support, `/conversations/${order.id}/messages`, body);
      expect(at(replay.json, 'data.id')).toBe(sent.id);
      expect(at(replay.json, 'meta.duplicate')).toBe(true);
      expect((await conversation(support, order.id)).data.latestSequence).toBe(sent.sequence);

      for (const socket of [supportSocket, dispatcherSocket]) {
        const types: string[] = [];
        for (let i = 0; i < 3; i++) {
          const result = validateFrame(await socket.nextText());
          expect(result.kind).toBe('ok');
          if (result.kind === 'ok') types.push(result.event.eventType);
        }
        expect(types.sort()).toEqual(['conversation.updated', 'message.created', 'read.updated']);
      }
    } finally {
      supportSocket.close();
      dispatcherSocket.close();
    }
  });

  it('refuses sends the rules forbid', async () => {
    const unclaimed = await find(support, (c) => c.subject === '结算到账时间');
    const refusal = await post(support, `/conversations/${unclaimed.id}/messages`, {
      clientMessageId: `admin:${crypto.randomUUID()}`,
      text: '你好',
    });
    expect(refusal.status).toBe(403);
    expect(at(refusal.json, 'error.message')).toBe('请先认领客服会话后开始回复');

    const closed = await find(support, (c) => c.subject === '账号实名认证');
    const onClosed = await post(support, `/conversations/${closed.id}/messages`, {
      clientMessageId: `admin:${crypto.randomUUID()}`,
      text: '补充一句',
    });
    expect(onClosed.status).toBe(409);

    const order = await find(support, (c) => c.type === 'ORDER' && c.status === 'OPEN');
    const empty = await post(support, `/conversations/${order.id}/messages`, {
      clientMessageId: `admin:${crypto.randomUUID()}`,
      text: '   ',
    });
    expect(empty.status).toBe(400);
    const foreign = await post(support, `/conversations/${order.id}/messages`, {
      clientMessageId: `admin:${crypto.randomUUID()}`,
      attachmentFileIds: ['not-an-attachment'],
    });
    expect(foreign.status).toBe(400);

    await settings({ mode: 'READ_ONLY' });
    try {
      const readOnly = await post(support, `/conversations/${order.id}/messages`, {
        clientMessageId: `admin:${crypto.randomUUID()}`,
        text: '只读时发送',
      });
      expect(readOnly.status).toBe(409);
      expect(at(readOnly.json, 'error.code')).toBe('COMMUNICATION_READ_ONLY');
      const caps = await api.call('GET', `${BASE}/capabilities`, { token: support });
      expect(at(caps.json, 'data')).toMatchObject({
        mode: 'READ_ONLY',
        messageAttachmentMaxCount: 9,
      });
    } finally {
      await settings({ mode: 'ACTIVE' });
    }
  });

  it('an admin without assign rights cannot answer a support conversation of another', async () => {
    const opened = await api.call('POST', '/dev/v1/communication/support-conversations', {
      body: { businessNo: 'V10001', subject: '充值未到账', text: '我充值了但余额没变' },
    });
    expect(opened.status).toBe(200);
    const id = String(at(opened.json, 'data.id'));
    const c = (await conversation(support, id)).data;
    expect(
      (await post(support, `/conversations/${id}/claim`, { expectedVersion: c.version })).status,
    ).toBe(200);
    const other = await post(dispatcher, `/conversations/${id}/messages`, {
      clientMessageId: `admin:${crypto.randomUUID()}`,
      text: '我来回复',
    });
    expect(other.status).toBe(403);
    expect(at(other.json, 'error.message')).toBe('该会话已由其他客服承接');
  });
});

describe('claim, transfer, close and read', () => {
  it('claims once, refuses a stale version, transfers and closes', async () => {
    const unclaimed = await find(support, (c) => c.subject === '代练进度咨询');
    const stale = await post(support, `/conversations/${unclaimed.id}/claim`, {
      expectedVersion: unclaimed.version + 1,
    });
    expect(stale.status).toBe(409);
    const claimed = await post(support, `/conversations/${unclaimed.id}/claim`, {
      expectedVersion: unclaimed.version,
    });
    expect(claimed.status).toBe(200);
    const mine = at(claimed.json, 'data') as Conversation;
    expect(mine.assigneeAdminId).not.toBeNull();
    const again = await post(support, `/conversations/${unclaimed.id}/claim`, {
      expectedVersion: mine.version,
    });
    expect(again.status).toBe(403);

    const people = at(
      (await api.call('GET', `${BASE}/assignees`, { token: support })).json,
      'data',
    ) as { adminId: string; displayName: string }[];
    const target = people.find((p) => p.adminId !== mine.assigneeAdminId);
    expect(target).toBeDefined();
    const moved = await post(support, `/conversations/${unclaimed.id}/transfer`, {
      assigneeAdminId: target?.adminId,
      expectedVersion: mine.version,
      reason: '老板需要调度协助确认打手排期',
    });
    expect(moved.status).toBe(200);
    const transferred = at(moved.json, 'data') as Conversation;
    expect(transferred.assigneeAdminId).toBe(target?.adminId);

    const closed = await post(support, `/conversations/${unclaimed.id}/close`, {
      expectedVersion: transferred.version,
      reason: '问题已解决',
    });
    expect(closed.status).toBe(200);
    expect(at(closed.json, 'data.status')).toBe('CLOSED');
    const longReason = await post(support, `/conversations/${unclaimed.id}/close`, {
      expectedVersion: transferred.version + 1,
      reason: '长'.repeat(201),
    });
    expect(longReason.status).toBe(400);
  });

  it('moves the read position forward only, never past the newest message', async () => {
    const refund = await find(support, (c) => c.subject === '退款申请进度');
    expect(refund.unreadCount).toBe(refund.latestSequence - refund.readSequence);
    const read = (sequence: number) =>
      post(support, `/conversations/${refund.id}/read`, { readSequence: sequence });
    expect(at((await read(refund.latestSequence + 50)).json, 'data.readSequence')).toBe(
      refund.latestSequence,
    );
    expect(at((await read(1)).json, 'data.readSequence')).toBe(refund.latestSequence);
    const after = (await conversation(support, refund.id)).data;
    expect(after).toMatchObject({ readSequence: refund.latestSequence, unreadCount: 0 });
  });

  it('a withheld owner message is found by the next page after the sequence', async () => {
    const order = await find(support, (c) => c.type === 'ORDER' && c.status === 'OPEN');
    const hidden = await partyMessage(order.id, { text: '这条消息没有推送', withholdEvent: true });
    const shown = await partyMessage(order.id, { text: '这条有推送', attachment: 'IMAGE' });
    expect(shown.sequence).toBe(hidden.sequence + 1);
    const fill = await api.call(
      'GET',
      `${BASE}/conversations/${order.id}/messages?afterSequence=${hidden.sequence - 1}`,
      { token: support },
    );
    expect((at(fill.json, 'data.items') as Message[]).map((m) => m.sequence)).toEqual([
      hidden.sequence,
      shown.sequence,
    ]);
  });
});

describe('direct conversations', () => {
  it('creates, finds the open one, reopens a closed one and reports it in meta', async () => {
    const lookup = await api.call('GET', '/esports/v1/users/D00000', { token: support });
    expect(lookup.status).toBe(404);
    const target = (await find(support, (c) => c.subject === '代练进度咨询')).counterpart;
    const number = target?.businessId ?? '';
    const user = await api.call('GET', `/esports/v1/users/${number}`, { token: support });
    expect(at(user.json, 'data')).toMatchObject({ businessNo: number, accountType: 'OWNER' });

    const created = await post(support, '/direct-conversations', {
      targetBusinessId: number.toLowerCase(),
      subject: '订单回访',
    });
    expect(created.status).toBe(200);
    expect(at(created.json, 'meta')).toEqual({ created: true, reopened: false });
    const id = String(at(created.json, 'data.id'));
    const existing = await post(support, '/direct-conversations', { targetBusinessId: number });
    expect(at(existing.json, 'meta')).toEqual({ created: false, reopened: false });
    expect(at(existing.json, 'data.id')).toBe(id);

    // Another admin's isolated conversation stays out of reach.
    expect((await conversation(dispatcher, id)).status).toBe(404);

    const c = (await conversation(support, id)).data;
    await post(support, `/conversations/${id}/close`, {
      expectedVersion: c.version,
      reason: '回访结束',
    });
    const clientMessageId = `admin:${crypto.randomUUID()}`;
    const reopened = await post(support, '/direct-conversations/messages', {
      targetBusinessId: number,
      subject: '二次回访',
      clientMessageId,
      text: '您好，再次打扰，想确认一下上次的问题是否解决。',
    });
    expect(reopened.status).toBe(200);
    expect(at(reopened.json, 'meta')).toEqual({ created: false, reopened: true, duplicate: false });
    expect(at(reopened.json, 'data.conversation.status')).toBe('OPEN');
    expect(at(reopened.json, 'data.message.clientMessageId')).toBe(clientMessageId);

    const bad = await post(support, '/direct-conversations', { targetBusinessId: 'X12' });
    expect(bad.status).toBe(400);
  });
});
