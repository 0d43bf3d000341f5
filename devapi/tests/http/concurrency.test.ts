// Many requests at once on several workers: reads beside writes, idempotency and sealing.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { sealRequest, type Bootstrap } from './lib/seal';

let api: Devapi;
let token: string;
beforeAll(async () => {
  api = await startDevapi(['--workers=4']);
  token = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

const READ_ALL = '/admin/notification-center/v1/notifications/read-all';
const PATCH_ID = 'api_encryption_admin_patch_policy';
const POLICIES = '/admin/api-encryption/v1/policies';

async function bootstrap(): Promise<Bootstrap> {
  return at(
    (await api.call('GET', '/admin/api-encryption/v1/bootstrap')).json,
    'data',
  ) as Bootstrap;
}

/** Sends one sealed request and returns its status and opened body. */
async function sealed(
  boot: Bootstrap,
  operationId: string,
  method: string,
  path: string,
  body?: unknown,
) {
  const authorization = `Bearer ${token}`;
  const idempotencyKey = method === 'GET' ? undefined : randomUUID();
  const request = await sealRequest({
    bootstrap: boot,
    operationId,
    method,
    pathAndSearch: path,
    body,
    authorization,
    ...(idempotencyKey ? { idempotencyKey } : {}),
  });
  const reply = await api.call(method, path, {
    ...(request.body === undefined ? {} : { rawBody: request.body }),
    headers: {
      ...request.headers,
      authorization,
      ...(idempotencyKey ? { 'idempotency-key': idempotencyKey } : {}),
    },
  });
  return {
    status: reply.status,
    body: JSON.parse(await request.open(reply.status, reply.headers, reply.text)) as unknown,
  };
}

describe('concurrent requests', () => {
  it('serve reads beside sealed writes, each opened under its own seal', async () => {
    const boot = await bootstrap();
    const policies = (
      at((await api.call('GET', POLICIES, { token })).json, 'data') as {
        operationId: string;
        version: number;
        locked: boolean;
      }[]
    )
      .filter((p) => !p.locked)
      .slice(0, 4);
    const writes = policies.map((p) =>
      sealed(boot, PATCH_ID, 'PATCH', `${POLICIES}/${p.operationId}`, {
        encryptionRequired: false,
        expectedVersion: p.version,
        reason: '并发测试中调整策略',
      }),
    );
    const sealedReads = Array.from({ length: 6 }, () =>
      sealed(boot, 'admin_get_admin_users_me', 'GET', '/admin/users/me'),
    );
    const plainReads = Array.from({ length: 24 }, (_, i) =>
      api.call('GET', `/esports/v1/orders?page=${(i % 3) + 1}&pageSize=20`, { token }),
    );
    const [written, read, listed] = await Promise.all([
      Promise.all(writes),
      Promise.all(sealedReads),
      Promise.all(plainReads),
    ]);
    written.forEach((w, i) => {
      expect(w.status).toBe(200);
      expect(at(w.body, 'data.operationId')).toBe(policies[i]?.operationId);
      expect(at(w.body, 'data.version')).toBe((policies[i]?.version ?? 0) + 1);
    });
    for (const r of read) {
      expect(r.status).toBe(200);
      expect(at(r.body, 'data.email')).toBe('admin@krov.local');
    }
    const totals = new Set(listed.map((l) => at(l.json, 'meta.total')));
    expect(listed.map((l) => l.status)).toEqual(listed.map(() => 200));
    expect(totals.size).toBe(1);
  });

  it('runs one of many simultaneous writes with the same key and replays it to the rest', async () => {
    const key = randomUUID();
    const body = { before: '2026-01-01T00:00:00Z' };
    const send = () =>
      api.call('POST', READ_ALL, { token, body, headers: { 'idempotency-key': key } });
    const replies = await Promise.all(Array.from({ length: 12 }, send));
    const done = replies.filter((r) => r.status === 200);
    const waiting = replies.filter((r) => r.status !== 200);
    expect(done.length).toBeGreaterThan(0);
    for (const r of waiting) {
      expect(r.status).toBe(409);
      expect(at(r.json, 'error.code')).toBe('IDEMPOTENCY_IN_PROGRESS');
    }
    const data = new Set(done.map((r) => JSON.stringify(at(r.json, 'data'))));
    expect(data.size).toBe(1);
    expect(done.filter((r) => r.headers.get('idempotent-replayed') !== 'true').length).toBe(1);

    const later = await send();
    expect(later.headers.get('idempotent-replayed')).toBe('true');
    expect(JSON.stringify(at(later.json, 'data'))).toBe([...data][0]);
  });
});
