import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
const tokens: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'dispatcher', 'support', 'finance', 'auditor']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
});
afterAll(() => api.stop());

const get = (who: string, path: string) => api.call('GET', path, { token: tokens[who] });

interface Row {
  documentId: string;
  status: string;
}
interface ServiceValue {
  documentId: string;
  fieldType: string;
  sensitive: boolean;
  files: { documentId: string }[];
}

async function firstOrder(status: string): Promise<Row> {
  const reply = await get('admin', `/esports/v1/orders?status=${status}&pageSize=10`);
  const rows = at(reply.json, 'data') as Row[];
  return rows[0]!;
}

async function detailOf(status: string) {
  const order = await firstOrder(status);
  const reply = await get('admin', `/esports/v1/orders/${order.documentId}`);
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as {
    documentId: string;
    version: number;
    serviceValues: ServiceValue[];
  };
}

describe('order lists', () => {
  it('answer with the esports envelope and its paging meta', async () => {
    const reply = await get('admin', '/esports/v1/orders?pageSize=10&page=2');
    expect(reply.status).toBe(200);
    expect(at(reply.json, 'meta')).toEqual({ page: 2, pageSize: 10, pageCount: 7, total: 64 });
    expect((at(reply.json, 'data') as unknown[]).length).toBe(10);
    expect(typeof at(reply.json, 'requestId')).toBe('string');
  });

  it.each([
    ['pageSize=101', 'INVALID_PAGINATION'],
    ['page=0', 'INVALID_PAGINATION'],
    ['status=UNKNOWN', 'VALIDATION_ERROR'],
    ['from=2026-12-02T00:00:00.000Z&to=2026-12-01T00:00:00.000Z', 'VALIDATION_ERROR'],
  ])('refuse %s with %s', async (query, code) => {
    const reply = await get('admin', `/esports/v1/orders?${query}`);
    expect(reply.status).toBe(400);
    expect(at(reply.json, 'error.code')).toBe(code);
  });

  it('tell the export and the pending queue apart from an order id', async () => {
    const exported = await get('dispatcher', '/esports/v1/orders/export?status=COMPLETED');
    expect(exported.status).toBe(200);
    expect(exported.headers.get('content-type')).toContain('spreadsheetml');
    expect(exported.text.slice(0, 2)).toBe('PK');
    const missing = await get('admin', '/esports/v1/orders/no-such-order');
    expect(missing.status).toBe(404);
    expect(at(missing.json, 'error.code')).toBe('ORDER_NOT_FOUND');
  });

  it('count the home to-dos from the same queues', async () => {
    const todos = await get('admin', '/esports/v1/dashboard/todos');
    const pending = await get('admin', '/esports/v1/dispatch/pending?pageSize=1');
    const risks = await get('admin', '/esports/v1/monitor/orders?pageSize=1');
    expect(at(todos.json, 'data.todos.pendingDispatch')).toBe(at(pending.json, 'meta.total'));
    expect(at(todos.json, 'data.todos.progressRisks')).toBe(at(risks.json, 'meta.total'));
    expect(at(risks.json, 'meta.total')).toBeGreaterThan(0);
  });
});

describe('who may call what', () => {
  it.each([
    ['support', '/esports/v1/orders', 200],
    ['support', '/esports/v1/orders/export', 403],
    ['support', '/esports/v1/dispatch/pending', 403],
    ['dispatcher', '/esports/v1/dispatch/pending', 200],
    ['support', '/esports/v1/monitor/orders', 403],
    ['auditor', '/esports/v1/monitor/orders', 200],
    ['dispatcher', '/esports/v1/service-providers/options?pageSize=100', 200],
    // Fund transfers choose their providers from the options too.
    ['finance', '/esports/v1/service-providers/options?pageSize=100', 200],
  ])('%s GET %s → %i', async (who, path, status) => {
    expect((await get(who, path)).status).toBe(status);
  });

  it('provider options carry what the dispatch and transfer choices show', async () => {
    const reply = await get('finance', '/esports/v1/service-providers/options?pageSize=100');
    const items = at(reply.json, 'data') as Record<string, unknown>[];
    expect(items.length).toBe(at(reply.json, 'meta.total'));
    for (const item of items) {
      expect(item).toMatchObject({
        documentId: expect.any(String),
        displayName: expect.any(String),
        serviceProviderNo: expect.stringMatching(/^D\d{5,}$/),
        completedOrderCount: expect.any(Number),
        availableForBooking: expect.any(Boolean),
      });
    }
  });
});

describe('sensitive values', () => {
  it('are revealed only with the right, against the current version', async () => {
    const detail = await detailOf('IN_PROGRESS');
    const value = detail.serviceValues.find((v) => v.sensitive)!;
    const path = `/esports/v1/orders/${detail.documentId}/service-values/${value.documentId}/reveal`;
    const reveal = (who: string, expectedVersion: number) =>
      api.call('POST', path, {
        token: tokens[who],
        body: { reason: '核对账号信息', expectedVersion },
        headers: { 'idempotency-key': randomUUID() },
      });

    expect((await reveal('dispatcher', detail.version)).status).toBe(403);
    const stale = await reveal('admin', detail.version + 1);
    expect(stale.status).toBe(409);
    expect(at(stale.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    const revealed = await reveal('admin', detail.version);
    expect(revealed.status).toBe(200);
    expect(at(revealed.json, 'data.value')).toMatch(/^krov_player_/);
  });
});

describe('business files', () => {
  it('are served from short-lived signed addresses under the file prefix only', async () => {
    const detail = await detailOf('IN_PROGRESS');
    const fileId = detail.serviceValues.find((v) => v.fieldType === 'IMAGE')!.files[0]!.documentId;
    const grantPath = `/esports/v1/files/${fileId}/access-url`;
    expect((await get('dispatcher', grantPath)).status).toBe(403);

    const grant = await get('admin', grantPath);
    expect(grant.status).toBe(200);
    const url = String(at(grant.json, 'data.url'));
    expect(url.startsWith(`${api.origin}/kr-esports-files/${fileId}?`)).toBe(true);
    expect(at(grant.json, 'data.expiresInSeconds')).toBe(300);

    const file = await fetch(url);
    expect(file.status).toBe(200);
    expect(file.headers.get('content-type')).toBe('image/png');
    expect(new Uint8Array(await file.arrayBuffer()).slice(1, 4)).toEqual(
      new TextEncoder().encode('PNG'),
    );
    const tampered = url.replace(/signature=(.)/, (_, c: string) =>
      c === '0' ? 'signature=1' : 'signature=0',
    );
    expect((await fetch(tampered)).status).toBe(403);

    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 301 } });
    const expired = await fetch(url);
    expect(expired.status).toBe(403);
    expect(((await expired.json()) as { error: { code: string } }).error.code).toBe(
      'FILE_URL_EXPIRED',
    );
  });

  it('have no encryption policy of their own', async () => {
    const reply = await get('admin', '/admin/api-encryption/v1/policies');
    const ids = (at(reply.json, 'data') as { operationId: string }[]).map((p) => p.operationId);
    expect(ids).toContain('admin_get_admin_esports_v1_files_fileId_access_url');
    expect(ids).not.toContain('devapi_get_kr_esports_file_content');
  });
});
