import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
const tokens: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'dispatcher', 'support']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
});
afterAll(() => api.stop());

interface QueueRow {
  documentId: string;
  orderNo: string;
  status: string;
  orderType: string;
  version: number;
}
type QuoteRow = {
  document_id: string;
  version: number;
  status: string;
  expires_at: number;
  created_at: number;
};
interface QuoteSummary {
  documentId: string;
  quoteNo: string;
  version: number;
  status: string;
}

const terms = {
  ownerAmountMinor: '12800',
  estimatedDurationMinutes: 90,
  costDeductionRateBps: 1235,
  description: '巅峰赛冲分，按局数报价',
};

const post = (path: string, body: unknown, who = 'dispatcher', key?: string) =>
  api.call('POST', path, {
    token: tokens[who],
    body,
    headers: key ? { 'idempotency-key': key } : undefined,
  });

async function queue(query = '') {
  const reply = await api.call('GET', `/esports/v1/quotes/pending?pageSize=50${query}`, {
    token: tokens.dispatcher,
  });
  expect(reply.status).toBe(200);
  return { rows: at(reply.json, 'data') as QueueRow[], total: at(reply.json, 'meta.total') };
}

async function detail(orderId: string) {
  const reply = await api.call('GET', `/esports/v1/orders/${orderId}`, { token: tokens.admin });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as {
    status: string;
    version: number;
    orderAmountMinor: string;
    quoteSummary: QuoteSummary | null;
  };
}

const quotesOf = (orderId: string) =>
  api.readStore<QuoteRow>(
    `SELECT q.document_id, q.version, q.status, q.expires_at, q.created_at FROM order_quotes q
     JOIN orders o ON o.id = q.order_id WHERE o.document_id = ? ORDER BY q.version`,
    orderId,
  );

// Time passes for the store; the sessions it outlived are signed in again.
async function advanceClock(seconds: number) {
  await api.call('POST', '/dev/v1/clock/advance', { body: { seconds } });
  for (const who of ['admin', 'dispatcher']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
}

// Any order of the queue; when the tests have priced them all, a day passes so that the offered
// quotes expire and their orders wait for a price again.
async function queuedOrder(): Promise<QueueRow> {
  let rows = (await queue()).rows;
  if (rows.length === 0) {
    await advanceClock(25 * 3600);
    rows = (await queue()).rows;
  }
  return rows[0]!;
}

async function orderWithoutQuotes(): Promise<QueueRow> {
  for (const row of (await queue()).rows) {
    if ((await quotesOf(row.documentId)).length === 0) return row;
  }
  throw new Error('no custom order without quotes in the seed');
}

describe('quote queue', () => {
  it('seeds custom orders with current and ended quotes', async () => {
    const statuses = await api.readStore<{ status: string }>(
      'SELECT DISTINCT status FROM order_quotes ORDER BY status',
    );
    expect(statuses.map((s) => s.status)).toEqual(
      expect.arrayContaining(['ACCEPTED', 'ACTIVE', 'CANCELLED', 'EXPIRED', 'SUPERSEDED']),
    );
  });

  it('lists custom orders waiting for a price, with their version, and counts them as the to-do', async () => {
    const { rows, total } = await queue();
    expect(rows.length).toBeGreaterThan(0);
    for (const row of rows) {
      expect(row).toMatchObject({ orderType: 'CUSTOM', status: 'PENDING_QUOTE' });
      expect(Number.isInteger(row.version)).toBe(true);
    }
    const todos = await api.call('GET', '/esports/v1/dashboard/todos', {
      token: tokens.dispatcher,
    });
    expect(at(todos.json, 'data.todos.pendingQuotes')).toBe(total);
  });

  it('applies the filters and is closed to admins without quote.manage', async () => {
    const first = (await queue()).rows[0]!;
    const detailReply = await api.call('GET', `/esports/v1/orders/${first.documentId}`, {
      token: tokens.admin,
    });
    const gameId = at(detailReply.json, 'data.gameId') as string;
    const byGame = await queue(`&gameId=${gameId}`);
    expect(byGame.rows.map((r) => r.documentId)).toContain(first.documentId);
    expect((await queue('&designatedServiceProviderNo=D99999')).total).toBe(0);
    const refused = await api.call('GET', '/esports/v1/quotes/pending', { token: tokens.support });
    expect(refused.status).toBe(403);
  });
});

describe('quote commands', () => {
  it('walk submit, replace, restore of a superseded quote and cancel', async () => {
    const order = await orderWithoutQuotes();
    const base = `/esports/v1/orders/${order.documentId}`;

    const submitted = await post(`${base}/quotes`, { ...terms, expectedVersion: order.version });
    expect(submitted.status).toBe(200);
    let seen = await detail(order.documentId);
    expect(seen.status).toBe('PENDING_OWNER_CONFIRMATION');
    expect(seen.version).toBe(order.version + 1);
    expect(seen.orderAmountMinor).toBe('12800');
    expect(seen.quoteSummary).toMatchObject({ version: 1, status: 'ACTIVE' });
    expect((await queue()).rows.map((r) => r.documentId)).not.toContain(order.documentId);
    const [rate] = await api.readStore<{ cost_rate_bps: number }>(
      'SELECT f.cost_rate_bps FROM order_facts f JOIN orders o ON o.id = f.order_id WHERE o.document_id = ?',
      order.documentId,
    );
    expect(rate!.cost_rate_bps).toBe(1235);

    const noReason = await post(`${base}/quotes/replace`, {
      ...terms,
      expectedVersion: seen.version,
    });
    expect(noReason.status).toBe(400);
    const replaced = await post(`${base}/quotes/replace`, {
      ...terms,
      ownerAmountMinor: '15000',
      expectedVersion: seen.version,
      adjustmentReason: '老板追加了局数',
    });
    expect(replaced.status).toBe(200);
    expect((await quotesOf(order.documentId)).map((q) => [q.version, q.status])).toEqual([
      [1, 'SUPERSEDED'],
      [2, 'ACTIVE'],
    ]);
    seen = await detail(order.documentId);
    expect(seen.quoteSummary).toMatchObject({ version: 2, status: 'ACTIVE' });

    const [v1, v2] = await quotesOf(order.documentId);
    const restoreActive = await post(`${base}/quotes/${v2!.document_id}/restore`, {
      expectedVersion: seen.version,
      reason: '恢复当前报价',
    });
    expect(restoreActive.status).toBe(422);
    expect(at(restoreActive.json, 'error.code')).toBe('QUOTE_NOT_RESTORABLE');

    const restored = await post(`${base}/quotes/${v1!.document_id}/restore`, {
      expectedVersion: seen.version,
      reason: '老板要求按首轮价格',
    });
    expect(restored.status).toBe(200);
    const chain = await quotesOf(order.documentId);
    expect(chain.map((q) => [q.version, q.status])).toEqual([
      [1, 'SUPERSEDED'],
      [2, 'SUPERSEDED'],
      [3, 'ACTIVE'],
    ]);
    expect(chain[2]!.expires_at - chain[2]!.created_at).toBe(30 * 60 * 1000);
    seen = await detail(order.documentId);
    expect(seen.orderAmountMinor).toBe('12800');

    const audit = await api.readStore<{ action: string; target_id: string }>(
      `SELECT action, target_id FROM audit_logs WHERE action LIKE 'QUOTE_%' AND target_id IN (?, ?, ?)
       ORDER BY id`,
      chain[0]!.document_id,
      chain[1]!.document_id,
      chain[2]!.document_id,
    );
    expect(audit).toEqual([
      { action: 'QUOTE_SUBMITTED', target_id: chain[0]!.document_id },
      { action: 'QUOTE_REPLACED', target_id: chain[1]!.document_id },
      { action: 'QUOTE_RESTORED', target_id: chain[2]!.document_id },
    ]);

    const cancelled = await post(`${base}/quote-cancel`, {
      expectedVersion: seen.version,
      reason: '老板取消需求',
    });
    expect(cancelled.status).toBe(200);
    expect((await detail(order.documentId)).status).toBe('CLOSED');
    expect((await quotesOf(order.documentId)).at(-1)!.status).toBe('CANCELLED');
    const restoreClosed = await post(`${base}/quotes/${v1!.document_id}/restore`, {
      expectedVersion: seen.version + 1,
      reason: '关闭后恢复',
    });
    expect(restoreClosed.status).toBe(422);
    expect(at(restoreClosed.json, 'error.code')).toBe('QUOTE_ORDER_STATUS_INVALID');
  });

  it('refuse a stale order version with 409 and write nothing', async () => {
    const order = await queuedOrder();
    const base = `/esports/v1/orders/${order.documentId}`;
    const before = await quotesOf(order.documentId);
    for (const [path, body] of [
      [`${base}/quotes`, terms],
      [`${base}/quotes/replace`, { ...terms, adjustmentReason: '调整价格' }],
      [`${base}/quote-cancel`, { reason: '取消需求' }],
    ] as const) {
      const reply = await post(path, { ...body, expectedVersion: order.version + 1 });
      expect(reply.status).toBe(409);
      expect(at(reply.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    }
    expect(await quotesOf(order.documentId)).toEqual(before);
    expect((await detail(order.documentId)).version).toBe(order.version);
  });

  it.each([
    ['a negative amount', { ownerAmountMinor: '-1' }],
    ['a fractional amount', { ownerAmountMinor: '12.5' }],
    ['a zero duration', { estimatedDurationMinutes: 0 }],
    ['a cost share above 100%', { costDeductionRateBps: 10001 }],
    ['a blank description', { description: '  ' }],
  ])('refuse %s with 400', async (_name, change) => {
    const order = await queuedOrder();
    const reply = await post(`/esports/v1/orders/${order.documentId}/quotes`, {
      ...terms,
      ...change,
      expectedVersion: order.version,
    });
    expect(reply.status).toBe(400);
  });

  it('accept a price of zero', async () => {
    const order = await queuedOrder();
    const reply = await post(`/esports/v1/orders/${order.documentId}/quotes`, {
      ...terms,
      ownerAmountMinor: '0',
      expectedVersion: order.version,
    });
    expect(reply.status).toBe(200);
    expect(at(reply.json, 'data.quote.ownerAmountMinor')).toBe('0');
  });

  it('keep restore for quote.price.manage and the rest for quote.manage', async () => {
    const narrow = 'quote-price-only@krov.local';
    await api.call('POST', '/dev/v1/admins', {
      body: { email: narrow, password: 'KrovAdmin2026', permissionCodes: ['quote.price.manage'] },
    });
    tokens.narrow = (await api.login(narrow)).token;
    const order = await queuedOrder();
    const submit = await post(
      `/esports/v1/orders/${order.documentId}/quotes`,
      { ...terms, expectedVersion: order.version },
      'narrow',
    );
    expect(submit.status).toBe(403);
    const restore = await post(
      `/esports/v1/orders/${order.documentId}/quotes/unknown/restore`,
      { expectedVersion: order.version, reason: '恢复' },
      'narrow',
    );
    expect(restore.status).toBe(422);
    expect(at(restore.json, 'error.code')).toBe('QUOTE_NOT_RESTORABLE');
  });

  it('give a replayed submission its first reply and one effect', async () => {
    const order = await queuedOrder();
    const key = randomUUID();
    const path = `/esports/v1/orders/${order.documentId}/quotes`;
    const body = { ...terms, expectedVersion: order.version };
    const before = (await quotesOf(order.documentId)).length;
    const first = await post(path, body, 'dispatcher', key);
    const again = await post(path, body, 'dispatcher', key);
    expect(first.status).toBe(200);
    expect(again.status).toBe(200);
    expect(at(again.json, 'data')).toEqual(at(first.json, 'data'));
    expect((await quotesOf(order.documentId)).length).toBe(before + 1);
  });
});

describe('the owner side and expiry', () => {
  it('confirm and pay move the order on to dispatch', async () => {
    const order = await queuedOrder();
    await post(`/esports/v1/orders/${order.documentId}/quotes`, {
      ...terms,
      expectedVersion: order.version,
    });
    const confirmed = await api.call(
      'POST',
      `/dev/v1/orders/${order.documentId}/quote-confirmation`,
    );
    expect(confirmed.status).toBe(200);
    let seen = await detail(order.documentId);
    expect(seen.status).toBe('PENDING_PAYMENT');
    expect(seen.quoteSummary?.status).toBe('ACCEPTED');
    const cancel = await post(`/esports/v1/orders/${order.documentId}/quote-cancel`, {
      expectedVersion: seen.version,
      reason: '取消需求',
    });
    expect(cancel.status).toBe(422);
    expect((await api.call('POST', `/dev/v1/orders/${order.documentId}/payment`)).status).toBe(200);
    seen = await detail(order.documentId);
    expect(seen.status).toBe('PENDING_ASSIGNMENT');
  });

  it('an expired quote sends the order back to the queue, where it can be restored', async () => {
    const order = await queuedOrder();
    await post(`/esports/v1/orders/${order.documentId}/quotes`, {
      ...terms,
      expectedVersion: order.version,
    });
    const offered = await detail(order.documentId);
    const v = offered.quoteSummary!.version;
    await advanceClock(25 * 3600);
    const expired = await detail(order.documentId);
    expect(expired.status).toBe('PENDING_QUOTE');
    expect(expired.version).toBe(offered.version + 1);
    expect(expired.quoteSummary).toMatchObject({ version: v, status: 'EXPIRED' });
    expect((await queue()).rows.map((r) => r.documentId)).toContain(order.documentId);

    const stale = await post(
      `/esports/v1/orders/${order.documentId}/quotes/${expired.quoteSummary!.documentId}/restore`,
      { expectedVersion: offered.version, reason: '按原价恢复' },
    );
    expect(stale.status).toBe(409);
    const restored = await post(
      `/esports/v1/orders/${order.documentId}/quotes/${expired.quoteSummary!.documentId}/restore`,
      { expectedVersion: expired.version, reason: '按原价恢复' },
    );
    expect(restored.status).toBe(200);
    const after = await detail(order.documentId);
    expect(after.status).toBe('PENDING_OWNER_CONFIRMATION');
    expect(after.quoteSummary).toMatchObject({ version: v + 1, status: 'ACTIVE' });
    await advanceClock(31 * 60);
    expect((await detail(order.documentId)).quoteSummary).toMatchObject({
      version: v + 1,
      status: 'EXPIRED',
    });
  });
});
