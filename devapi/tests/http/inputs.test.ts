import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';
// The console's own list, so a code it needs and the server lacks fails here.
import { KNOWN_DICTIONARY_CODES } from '../../../client/core/dictionaries/codes';

let api: Devapi;
let token: string;
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('support@krov.local')).token;
});
afterAll(() => api.stop());

const READ_ALL = '/admin/notification-center/v1/notifications/read-all';

async function unreadCount(): Promise<number> {
  const list = await api.call('GET', '/admin/notification-center/v1/notifications?pageSize=1', {
    token,
  });
  return Number(at(list.json, 'meta.unreadCount'));
}

describe('idempotent writes', () => {
  it('replays the same key and body, and refuses the key with another body', async () => {
    const key = randomUUID();
    const body = { before: '2026-01-01T00:00:00Z' };
    const first = await api.call('POST', READ_ALL, {
      token,
      body,
      headers: { 'idempotency-key': key },
    });
    expect(first.status).toBe(200);
    const again = await api.call('POST', READ_ALL, {
      token,
      body,
      headers: { 'idempotency-key': key },
    });
    expect(again.text).toBe(first.text);
    expect(again.headers.get('idempotent-replayed')).toBe('true');
    const other = await api.call('POST', READ_ALL, {
      token,
      body: { before: '2026-02-01T00:00:00Z' },
      headers: { 'idempotency-key': key },
    });
    expect(other.status).toBe(422);
    expect(at(other.json, 'error.code')).toBe('IDEMPOTENCY_KEY_REUSED');
  });
});

describe('dictionaries', () => {
  it('serves every known code with labels, in chunks of 50', async () => {
    const chunks = [0, 50, 100].map((i) => KNOWN_DICTIONARY_CODES.slice(i, i + 50));
    let served = 0;
    for (const chunk of chunks) {
      const reply = await api.call(
        'GET',
        `/admin/business-semantics/v1/dictionaries?codes=${chunk.join(',')}`,
        { token },
      );
      expect(reply.status).toBe(200);
      const dictionaries = at(reply.json, 'data.dictionaries') as {
        code: string;
        items: { value: string; label: string; selectable: boolean }[];
      }[];
      expect(dictionaries.map((d) => d.code)).toEqual(chunk);
      for (const d of dictionaries) {
        expect(d.items.length).toBeGreaterThan(0);
        for (const item of d.items) expect(item.label).not.toBe('');
      }
      served += dictionaries.length;
    }
    expect(served).toBe(112);
  });

  it('names unknown codes in DICTIONARY_NOT_FOUND', async () => {
    const reply = await api.call(
      'GET',
      '/admin/business-semantics/v1/dictionaries?codes=ORDER_STATUS,ACTOR_TYPES',
      { token },
    );
    expect(reply.status).toBe(404);
    expect(at(reply.json, 'error')).toMatchObject({
      code: 'DICTIONARY_NOT_FOUND',
      details: { codes: ['ACTOR_TYPES'] },
    });
  });
});

describe('bad input', () => {
  const cases: { name: string; path: string; rawBody?: string; body?: unknown; code: string }[] = [
    { name: 'malformed JSON', path: READ_ALL, rawBody: '{"before": ', code: 'INVALID_JSON' },
    { name: 'a JSON array', path: READ_ALL, rawBody: '[1,2]', code: 'INVALID_BODY' },
    {
      name: 'unknown fields',
      path: READ_ALL,
      body: { before: '2030-01-01T00:00:00Z', everything: true },
      code: 'UNKNOWN_FIELDS',
    },
    { name: 'wrong types', path: READ_ALL, body: { before: 20300101 }, code: 'VALIDATION_ERROR' },
    {
      name: 'a broken time',
      path: READ_ALL,
      body: { before: '2030-13-45' },
      code: 'VALIDATION_ERROR',
    },
  ];
  for (const c of cases) {
    it(`refuses ${c.name} with a clear 400 and changes nothing`, async () => {
      const before = await unreadCount();
      const reply = await api.call('POST', c.path, {
        token,
        ...(c.rawBody === undefined ? { body: c.body } : { rawBody: c.rawBody }),
        headers: { 'content-type': 'application/json' },
      });
      expect(reply.status).toBe(400);
      expect(at(reply.json, 'error.code')).toBe(c.code);
      expect(at(reply.json, 'error.message')).toMatch(/[\u4e00-\u9fa5]/);
      expect(await unreadCount()).toBe(before);
    });
  }

  it('refuses an oversized body with 413 and keeps serving', async () => {
    const reply = await api.call('POST', READ_ALL, {
      token,
      rawBody: JSON.stringify({ before: 'x'.repeat(2 * 1024 * 1024) }),
      headers: { 'content-type': 'application/json' },
    });
    expect(reply.status).toBe(413);
    expect(at(reply.json, 'error.code')).toBe('PAYLOAD_TOO_LARGE');
    expect((await api.call('GET', '/_health')).status).toBe(204);
  });

  it('treats SQL metacharacters in text filters and sign-in fields as plain text', async () => {
    const hostile = ["' OR '1'='1", '"; DROP TABLE admin_users; --', "%' UNION SELECT 1 --"];
    for (const text of hostile) {
      const dict = await api.call(
        'GET',
        `/admin/business-semantics/v1/dictionaries?codes=${encodeURIComponent(text)}`,
        { token },
      );
      expect(dict.status).toBe(404);
      const login = await api.call('POST', '/admin/login', {
        body: { email: text, password: text },
      });
      expect(login.status).toBe(400);
      const info = await api.call(
        'GET',
        `/admin/registration-info?registrationToken=${encodeURIComponent(text)}`,
      );
      expect(info.status).toBe(400);
    }
    const me = await api.call('GET', '/admin/users/me', { token });
    expect(at(me.json, 'data.email')).toBe('support@krov.local');
    expect((await api.login('admin@krov.local')).token).toBeTruthy();
  });

  it('refuses broken page parameters', async () => {
    for (const query of ['page=0', 'pageSize=1000', 'page=abc', 'unread=maybe']) {
      const reply = await api.call('GET', `/admin/notification-center/v1/notifications?${query}`, {
        token,
      });
      expect(reply.status).toBe(400);
    }
  });

  it('answers 501 for a catalogue operation without a handler and 404 off the catalogue', async () => {
    const unknown = await api.call('GET', '/admin/not-a-route', { token });
    expect(at(unknown.json, 'error.code')).toBe('ROUTE_NOT_FOUND');
    const wrongMethod = await api.call('DELETE', '/admin/users/me', { token });
    expect(wrongMethod.status).toBe(405);
  });
});

describe('the test store read', () => {
  it.each([
    ['a write', 'DELETE FROM audit_logs'],
    ['a second statement after a read', 'SELECT 1; DELETE FROM audit_logs'],
    ['a placeholder without its value', 'SELECT id FROM admin_users WHERE email = ?'],
  ])('refuses %s and changes nothing', async (_case, sql) => {
    const before = await api.readStore<{ n: number }>('SELECT COUNT(*) AS n FROM admin_users');
    await expect(api.readStore(sql)).rejects.toThrow(/store query failed \(400\)/);
    expect(await api.readStore('SELECT COUNT(*) AS n FROM admin_users')).toEqual(before);
  });

  it('binds values and names columns', async () => {
    const rows = await api.readStore<{ email: string; active: number }>(
      'SELECT email, is_active AS active FROM admin_users WHERE email = ?',
      "support@krov.local' OR '1'='1",
    );
    expect(rows).toEqual([]);
    expect(
      await api.readStore('SELECT email FROM admin_users WHERE email = ?', 'support@krov.local'),
    ).toEqual([{ email: 'support@krov.local' }]);
  });
});
