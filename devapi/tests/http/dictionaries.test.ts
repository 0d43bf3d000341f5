import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let admin: string;
beforeAll(async () => {
  api = await startDevapi();
  admin = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

interface Item {
  value: string;
  label: string;
  status: string;
  sortOrder: number;
  version: number;
  extra: Record<string, unknown>;
}
interface Dictionary {
  code: string;
  source: string;
  mutable: boolean;
  status: string;
  audiences: string[];
  version: number;
  items: Item[];
}

const BASE = '/esports/v1/dictionaries';
const REASON = '字典维护调整';

const send = (method: string, path: string, body: unknown, token = admin) =>
  api.call(method, path, { token, body, headers: { 'idempotency-key': randomUUID() } });

async function detail(code: string) {
  const reply = await api.call('GET', `${BASE}/${code}`, { token: admin });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as Dictionary;
}

/** What the console's label dictionaries read (the sign-in hand-over and the 5-minute reload). */
async function served(code: string) {
  const reply = await api.call('GET', `/admin/business-semantics/v1/dictionaries?codes=${code}`, {
    token: admin,
  });
  expect(reply.status).toBe(200);
  return (
    at(reply.json, 'data.dictionaries.0.items') as {
      value: string;
      label: string;
      selectable: boolean;
    }[]
  ).map((i) => [i.value, i.label, i.selectable]);
}

const errorOf = (reply: { status: number; json: unknown }) => [
  reply.status,
  at(reply.json, 'error.code'),
];

describe('dictionary administration', () => {
  it('lists locked and open dictionaries with filters and paging', async () => {
    const open = await api.call('GET', `${BASE}?source=OPEN&pageSize=50`, { token: admin });
    const codes = (at(open.json, 'data') as Dictionary[]).map((d) => d.code);
    expect(codes).toEqual(
      expect.arrayContaining([
        'ORDER_NOTE_TYPE',
        'AFTER_SALE_ISSUE_TYPE',
        'CUSTOMER_SERVICE_TAG',
        'OWNER_FEEDBACK_TOPIC',
      ]),
    );
    expect(codes).not.toContain('ORDER_STATUS');
    const locked = await detail('ORDER_STATUS');
    expect(locked).toMatchObject({ source: 'SYSTEM', mutable: false, status: 'ENABLED' });
    const page = await api.call('GET', `${BASE}?keyword=note&pageSize=10`, { token: admin });
    expect((at(page.json, 'data') as Dictionary[]).map((d) => d.code)).toEqual(['ORDER_NOTE_TYPE']);
    const all = await api.call('GET', `${BASE}?pageSize=10&page=2`, { token: admin });
    expect(at(all.json, 'meta.total')).toBe(114);
    expect((at(all.json, 'data') as Dictionary[]).length).toBe(10);
  });

  it('refuses every change of a code-locked dictionary', async () => {
    const locked = await detail('ORDER_STATUS');
    const item = locked.items[0]!;
    const refusals = await Promise.all([
      send('PATCH', `${BASE}/ORDER_STATUS`, {
        name: '订单状态',
        description: null,
        audiences: ['ADMIN'],
        status: 'ENABLED',
        sortOrder: 0,
        expectedVersion: locked.version,
        reason: REASON,
      }),
      send('PATCH', `${BASE}/ORDER_STATUS/items/${item.value}`, {
        label: '改名',
        description: null,
        color: null,
        extra: {},
        sortOrder: 0,
        expectedVersion: item.version,
        reason: REASON,
      }),
      send('POST', `${BASE}/ORDER_STATUS/items/${item.value}/status`, {
        status: 'DISABLED',
        expectedVersion: item.version,
        reason: REASON,
      }),
    ]);
    for (const reply of refusals) expect(errorOf(reply)).toEqual([403, 'DICTIONARY_CODE_LOCKED']);
  });

  it('creates an open dictionary and walks an item through draft, enabled and disabled', async () => {
    const bad = await send('POST', BASE, {
      code: '1X',
      name: '标签',
      description: null,
      audiences: ['ADMIN'],
      sortOrder: 0,
      reason: REASON,
    });
    expect(errorOf(bad)).toEqual([400, 'VALIDATION_ERROR']);
    const created = await send('POST', BASE, {
      code: 'order_tag',
      name: '订单标签',
      description: null,
      audiences: ['ADMIN', 'OWNER'],
      sortOrder: 5,
      reason: REASON,
    });
    expect(created.status).toBe(200);
    expect(at(created.json, 'data')).toMatchObject({
      code: 'ORDER_TAG',
      source: 'OPEN',
      mutable: true,
      status: 'ENABLED',
      version: 1,
      items: [],
    });
    expect(
      errorOf(
        await send('POST', BASE, {
          code: 'ORDER_TAG',
          name: '重复',
          description: null,
          audiences: ['ADMIN'],
          sortOrder: 0,
          reason: REASON,
        }),
      ),
    ).toEqual([422, 'DICTIONARY_CODE_EXISTS']);

    const item = (body: Record<string, unknown>, expectedVersion: number) =>
      send('POST', `${BASE}/ORDER_TAG/items`, {
        value: 'VIP',
        label: '贵宾',
        description: null,
        color: '#3b82f6',
        extra: {},
        sortOrder: 0,
        reason: REASON,
        expectedVersion,
        ...body,
      });
    const refused: [Record<string, unknown>, number, string][] = [
      [{ label: 'VIP only' }, 400, 'VALIDATION_ERROR'],
      [{ color: '#FFF' }, 400, 'VALIDATION_ERROR'],
      [{ extra: [] }, 400, 'VALIDATION_ERROR'],
      [{ extra: { href: 'JavaScript:alert(1)' } }, 400, 'VALIDATION_ERROR'],
      [{ extra: { k: 'x'.repeat(4089) } }, 400, 'VALIDATION_ERROR'],
    ];
    for (const [body, status, code] of refused)
      expect(errorOf(await item(body, 1))).toEqual([status, code]);
    expect(errorOf(await item({}, 9))).toEqual([409, 'DICTIONARY_VERSION_CONFLICT']);
    const draft = at((await item({ extra: { tone: 'gold' } }, 1)).json, 'data') as Item & {
      color: string;
    };
    expect(draft).toMatchObject({
      status: 'DRAFT',
      version: 1,
      color: '#3B82F6',
      extra: { tone: 'gold' },
    });
    expect((await detail('ORDER_TAG')).version).toBe(2);
    expect(await served('ORDER_TAG')).toEqual([]);

    const status = (to: string, expectedVersion: number) =>
      send('POST', `${BASE}/ORDER_TAG/items/VIP/status`, {
        status: to,
        expectedVersion,
        reason: REASON,
      });
    expect(errorOf(await status('DISABLED', 1))).toEqual([409, 'DICTIONARY_ITEM_STATUS_INVALID']);
    expect((await status('ENABLED', 1)).status).toBe(200);
    expect(await served('ORDER_TAG')).toEqual([['VIP', '贵宾', true]]);
    expect(errorOf(await status('DISABLED', 1))).toEqual([409, 'DICTIONARY_VERSION_CONFLICT']);
    expect((await status('DISABLED', 2)).status).toBe(200);
    expect(await served('ORDER_TAG')).toEqual([['VIP', '贵宾', false]]);
    expect((await status('ENABLED', 3)).status).toBe(200);

    const current = await detail('ORDER_TAG');
    const off = await send('PATCH', `${BASE}/ORDER_TAG`, {
      name: '订单标签',
      description: '停用观察',
      audiences: ['ADMIN'],
      status: 'DISABLED',
      sortOrder: 5,
      expectedVersion: current.version,
      reason: REASON,
    });
    expect(at(off.json, 'data')).toMatchObject({
      status: 'DISABLED',
      version: current.version + 1,
    });
    // A disabled dictionary still labels the values recorded before; nothing is selectable.
    expect(await served('ORDER_TAG')).toEqual([['VIP', '贵宾', false]]);
  });

  it('relabels an open item against its version and reorders exactly all items', async () => {
    const notes = await detail('ORDER_NOTE_TYPE');
    const target = notes.items.find((i) => i.value === 'CUSTOMER_SERVICE')!;
    const relabel = (expectedVersion: number) =>
      send('PATCH', `${BASE}/ORDER_NOTE_TYPE/items/CUSTOMER_SERVICE`, {
        label: '客服跟进记录',
        description: null,
        color: null,
        extra: {},
        sortOrder: target.sortOrder,
        expectedVersion,
        reason: REASON,
      });
    expect((await relabel(target.version)).status).toBe(200);
    expect(errorOf(await relabel(target.version))).toEqual([409, 'DICTIONARY_VERSION_CONFLICT']);
    expect(await served('ORDER_NOTE_TYPE')).toContainEqual([
      'CUSTOMER_SERVICE',
      '客服跟进记录',
      true,
    ]);

    const before = await detail('ORDER_NOTE_TYPE');
    const values = before.items.map((i) => i.value);
    const reversed = [...values].reverse();
    const reorder = (
      items: { value: string; sortOrder: number }[],
      expectedVersion = before.version,
    ) =>
      send('POST', `${BASE}/ORDER_NOTE_TYPE/items/reorder`, {
        items,
        expectedVersion,
        reason: REASON,
      });
    expect(
      errorOf(await reorder(reversed.slice(1).map((value, i) => ({ value, sortOrder: i * 10 })))),
    ).toEqual([400, 'VALIDATION_ERROR']);
    expect(
      errorOf(
        await reorder([...reversed, 'NOPE'].map((value, i) => ({ value, sortOrder: i * 10 }))),
      ),
    ).toEqual([400, 'VALIDATION_ERROR']);
    const saved = await reorder(reversed.map((value, i) => ({ value, sortOrder: i * 10 })));
    expect(saved.status).toBe(200);
    const after = at(saved.json, 'data') as Dictionary;
    expect(after.version).toBe(before.version + 1);
    expect(after.items.map((i) => [i.value, i.sortOrder])).toEqual(
      reversed.map((v, i) => [v, i * 10]),
    );
    for (const item of after.items) {
      const old = before.items.find((i) => i.value === item.value)!;
      expect(item.version).toBe(old.sortOrder === item.sortOrder ? old.version : old.version + 1);
    }
    expect((await served('ORDER_NOTE_TYPE')).map(([value]) => value)).toEqual(reversed);
    expect(
      errorOf(await reorder(reversed.map((value, i) => ({ value, sortOrder: i * 10 })))),
    ).toEqual([409, 'DICTIONARY_VERSION_CONFLICT']);
  });

  it('lets readers read, only managers change, and audits every change with its reason', async () => {
    const auditor = (await api.login('auditor@krov.local')).token;
    expect((await api.call('GET', BASE, { token: auditor })).status).toBe(200);
    const refused = await send(
      'POST',
      BASE,
      {
        code: 'AUDITOR_TAG',
        name: '审计',
        description: null,
        audiences: ['ADMIN'],
        sortOrder: 0,
        reason: REASON,
      },
      auditor,
    );
    expect(refused.status).toBe(403);
    const dispatcher = (await api.login('dispatcher@krov.local')).token;
    expect((await api.call('GET', BASE, { token: dispatcher })).status).toBe(403);
    const audit = await api.readStore<{ action: string; reason: string }>(
      "SELECT action, reason FROM audit_logs WHERE module = 'DICTIONARY' ORDER BY id",
    );
    expect(new Set(audit.map((a) => a.action))).toEqual(
      new Set([
        'DICTIONARY_CREATED',
        'DICTIONARY_ITEM_CREATED',
        'DICTIONARY_ITEM_STATUS_CHANGED',
        'DICTIONARY_UPDATED',
        'DICTIONARY_ITEM_UPDATED',
        'DICTIONARY_ITEMS_REORDERED',
      ]),
    );
    expect(audit.every((a) => a.reason === REASON)).toBe(true);
  });
});
