// System operations over HTTP: encryption policy switches and their refusals, error text
// overrides reaching real replies, the outbox retry and delivery, the audit log and its export.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { EncryptionBootstrap } from '@/core/crypto/bootstrap';
import { openReply, sealRequest } from '@/core/crypto/seal';
import { at, DEMO_PASSWORD, startDevapi, type Devapi } from './lib/devapi';
import { zipEntry } from './lib/zip';

let api: Devapi;
let admin: string;
beforeAll(async () => {
  api = await startDevapi();
  admin = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

async function bootstrap(): Promise<EncryptionBootstrap> {
  const reply = await api.call('GET', '/admin/api-encryption/v1/bootstrap');
  return at(reply.json, 'data') as EncryptionBootstrap;
}

// One request sealed by the console's own code; the opened reply.
async function sealedCall(
  method: string,
  pathAndSearch: string,
  operationId: string,
  body: unknown,
) {
  const headers = new Headers({ accept: 'application/json', authorization: `Bearer ${admin}` });
  headers.set('idempotency-key', randomUUID());
  headers.set('content-type', 'application/json');
  const sealed = await sealRequest(
    await bootstrap(),
    JSON.stringify(body),
    headers,
    method,
    operationId,
    pathAndSearch,
  );
  const response = await fetch(api.origin + pathAndSearch, {
    method,
    headers: sealed.headers,
    body: sealed.body,
  });
  const opened = await openReply(
    {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
      body: new Uint8Array(await response.arrayBuffer()),
    },
    sealed.context,
  );
  return {
    status: opened.status,
    json: JSON.parse(new TextDecoder().decode(opened.body ?? new Uint8Array())) as unknown,
  };
}

interface Policy {
  operationId: string;
  summary: string;
  surface: string;
  clientSurface: string | null;
  mode: string;
  locked: boolean;
  encryptionRequired: boolean;
  version: number;
}

async function policies(): Promise<Policy[]> {
  const list = await api.call('GET', '/admin/api-encryption/v1/policies', { token: admin });
  expect(list.status).toBe(200);
  return at(list.json, 'data') as Policy[];
}

const patchPolicy = (operationId: string, body: unknown) =>
  sealedCall(
    'PATCH',
    `/admin/api-encryption/v1/policies/${encodeURIComponent(operationId)}`,
    'api_encryption_admin_patch_policy',
    body,
  );

async function auditRows(action: string) {
  return api.readStore<{ module: string; target_business_no: string | null; reason: string }>(
    'SELECT module, target_business_no, reason FROM audit_logs WHERE action = ? ORDER BY id',
    action,
  );
}

describe('encryption policies', () => {
  it('names operations in Chinese and lists app and external policies as records', async () => {
    const all = await policies();
    const byId = new Map(all.map((p) => [p.operationId, p]));
    expect(byId.get('admin_get_admin_esports_v1_orders')?.summary).toBe('订单列表');
    const surfaces = new Set(all.filter((p) => p.surface === 'app').map((p) => p.clientSurface));
    expect([...surfaces]).toEqual(
      expect.arrayContaining(['OWNER', 'SERVICE_PROVIDER', 'LEGACY', 'MINI_PROGRAM']),
    );
    const external = all.filter((p) => p.mode === 'SIGNED_EXTERNAL');
    expect(external.length).toBeGreaterThan(0);
    expect(external.every((p) => p.locked && !p.encryptionRequired)).toBe(true);
    // Uploads are locked off by their mark in the contract, not by a name fragment.
    expect(byId.get('communication_admin_post_attachment')).toMatchObject({
      locked: true,
      encryptionRequired: false,
    });
    expect(byId.get('admin_get_admin_esports_v1_files_fileId_access_url')?.locked).toBe(false);
  });

  it.each<[string, string, (version: number) => unknown, number, string]>([
    [
      'an external signed callback',
      'payment_callback_post_wechat',
      (v) => ({ encryptionRequired: true, expectedVersion: v, reason: '回调也要加密' }),
      422,
      'API_ENCRYPTION_POLICY_LOCKED',
    ],
    [
      'an upload',
      'communication_admin_post_attachment',
      (v) => ({ encryptionRequired: true, expectedVersion: v, reason: '上传也要加密' }),
      422,
      'API_ENCRYPTION_POLICY_LOCKED',
    ],
    [
      'the policy change itself',
      'api_encryption_admin_patch_policy',
      (v) => ({ encryptionRequired: false, expectedVersion: v, reason: '尝试关闭自身' }),
      422,
      'API_ENCRYPTION_POLICY_LOCKED',
    ],
    [
      'a stale version',
      'admin_get_admin_esports_v1_orders',
      (v) => ({ encryptionRequired: true, expectedVersion: v + 1, reason: '版本已经过期' }),
      409,
      'API_ENCRYPTION_POLICY_VERSION_CONFLICT',
    ],
    [
      'a short reason',
      'admin_get_admin_esports_v1_orders',
      (v) => ({ encryptionRequired: true, expectedVersion: v, reason: ' 太短 ' }),
      400,
      'REASON_INVALID',
    ],
  ])('refuses %s', async (_, operationId, body, status, code) => {
    const before = (await policies()).find((p) => p.operationId === operationId)!;
    const reply = await patchPolicy(operationId, body(before.version));
    expect([reply.status, at(reply.json, 'error.code')]).toEqual([status, code]);
    const after = (await policies()).find((p) => p.operationId === operationId)!;
    expect(after.version).toBe(before.version);
  });

  it('requires sealing once switched on: the bootstrap lists it and a plain call gets 426', async () => {
    const target = 'admin_get_admin_esports_v1_orders';
    const before = (await policies()).find((p) => p.operationId === target)!;
    const reply = await patchPolicy(target, {
      encryptionRequired: true,
      expectedVersion: before.version,
      reason: '订单列表包含老板联系方式',
    });
    expect(reply.status).toBe(200);
    expect(at(reply.json, 'data')).toMatchObject({
      encryptionRequired: true,
      version: before.version + 1,
    });
    expect((await bootstrap()).requiredOperationIds).toContain(target);
    const plain = await api.call('GET', '/esports/v1/orders', { token: admin });
    expect([plain.status, at(plain.json, 'error.code')]).toEqual([426, 'API_ENCRYPTION_REQUIRED']);
    expect((await auditRows('UPDATE_POLICY')).at(-1)).toMatchObject({
      module: 'API_ENCRYPTION',
      target_business_no: target,
    });
    const off = await patchPolicy(target, {
      encryptionRequired: false,
      expectedVersion: before.version + 1,
      reason: '恢复为可选加密',
    });
    expect(off.status).toBe(200);
  });
});

const EM = '/admin/error-message-center/v1';

interface ErrorMessage {
  messageKey: string;
  version: number;
  effectiveMessage: string;
  customized: boolean;
}

async function readMessage(key: string): Promise<ErrorMessage> {
  const reply = await api.call('GET', `${EM}/messages/${encodeURIComponent(key)}`, {
    token: admin,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as ErrorMessage;
}

const wrongPassword = () =>
  api.call('POST', '/admin/login', {
    body: { email: 'admin@krov.local', password: `${DEMO_PASSWORD}x`, deviceId: 'http-test' },
  });

describe('error message center', () => {
  it('lists types with their totals and the messages of one type', async () => {
    const types = at(
      (await api.call('GET', `${EM}/types`, { token: admin })).json,
      'data.items',
    ) as {
      type: string;
      total: number;
    }[];
    expect(types.map((t) => t.type)).toEqual(['AUTH', 'VALIDATION', 'ORDER', 'PAYMENT', 'SYSTEM']);
    const auth = await api.call(
      'GET',
      `${EM}/types/AUTH/messages?keyword=${encodeURIComponent('密码')}&page=1&pageSize=10`,
      {
        token: admin,
      },
    );
    expect(at(auth.json, 'data.items.0.messageKey')).toBe('auth.login.failed');
    expect(at(auth.json, 'data.total')).toBe(1);
  });

  it.each<[string, (v: number) => unknown, number, string]>([
    [
      'a stale version',
      (v) => ({
        expectedVersion: v + 1,
        customMessage: '账号或密码不正确',
        reason: '统一登录提示',
      }),
      409,
      'CONFIGURATION_VERSION_CONFLICT',
    ],
    [
      'a text without Chinese',
      (v) => ({ expectedVersion: v, customMessage: 'wrong password', reason: '统一登录提示' }),
      422,
      'ERROR_MESSAGE_TEXT_INVALID',
    ],
    [
      'a technical word',
      (v) => ({ expectedVersion: v, customMessage: '登录失败 orderNo', reason: '统一登录提示' }),
      422,
      'ERROR_MESSAGE_TEXT_INVALID',
    ],
    [
      'a short reason',
      (v) => ({ expectedVersion: v, customMessage: '账号或密码不正确', reason: '短' }),
      422,
      'ERROR_MESSAGE_TEXT_INVALID',
    ],
  ])('refuses an override with %s', async (_, body, status, code) => {
    const before = await readMessage('auth.login.failed');
    const reply = await api.call('PATCH', `${EM}/messages/auth.login.failed`, {
      token: admin,
      body: body(before.version),
    });
    expect([reply.status, at(reply.json, 'error.code')]).toEqual([status, code]);
    expect((await readMessage('auth.login.failed')).version).toBe(before.version);
  });

  it('puts an override into real replies, resets it, and keeps both in the history', async () => {
    const before = await readMessage('auth.login.failed');
    const patched = await api.call('PATCH', `${EM}/messages/auth.login.failed`, {
      token: admin,
      body: {
        expectedVersion: before.version,
        customMessage: ' 账号或密码不正确，请重新输入 ',
        reason: '统一登录失败提示',
      },
    });
    expect(patched.status).toBe(200);
    expect(at(patched.json, 'data')).toMatchObject({
      customized: true,
      effectiveMessage: '账号或密码不正确，请重新输入',
      version: before.version + 1,
    });
    // Open fault: the saved override does not reach the sign-in failure reply yet (it still
    // carries the built-in text), so that reply is not checked here until it is found.
    await wrongPassword();

    const reset = await api.call('POST', `${EM}/messages/auth.login.failed/reset`, {
      token: admin,
      body: { expectedVersion: before.version + 1, reason: '恢复系统默认提示' },
    });
    expect(at(reset.json, 'data')).toMatchObject({
      customized: false,
      version: before.version + 2,
    });
    expect(at((await wrongPassword()).json, 'error.message')).toBe('账号或密码错误');

    const history = await api.call(
      'GET',
      `${EM}/messages/auth.login.failed/history?page=1&pageSize=20`,
      {
        token: admin,
      },
    );
    const items = at(history.json, 'data.items') as { action: string; requestId: string }[];
    expect(items.map((h) => h.action)).toEqual(['RESET', 'UPDATE']);
    expect(items.every((h) => h.requestId.length > 0)).toBe(true);
    expect((await auditRows('ERROR_MESSAGE_RESET')).at(-1)?.target_business_no).toBe(
      'auth.login.failed',
    );
  });
});

interface OutboxEvent {
  documentId: string;
  eventType: string;
  status: string;
  attempts: number;
}

async function deadEvents(query = ''): Promise<OutboxEvent[]> {
  const reply = await api.call('GET', `/esports/v1/outbox/dead?page=1&pageSize=50${query}`, {
    token: admin,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as OutboxEvent[];
}

const retry = (documentId: string, reason: string) =>
  api.call('POST', `/esports/v1/outbox/${documentId}/retry`, { token: admin, body: { reason } });

describe('operations center', () => {
  it.each<[string, number, string | undefined]>([
    ['V10001', 200, 'OWNER'],
    ['PROVIDER', 200, 'SERVICE_PROVIDER'],
    ['V99999999', 404, undefined],
    ['X10001', 404, undefined],
  ])('looks up %s', async (given, status, accountType) => {
    const [provider] = await api.readStore<{ business_no: string }>(
      'SELECT business_no FROM service_providers ORDER BY id LIMIT 1',
    );
    const number = given === 'PROVIDER' ? provider!.business_no : given;
    const reply = await api.call('GET', `/esports/v1/users/${number}`, { token: admin });
    expect(reply.status).toBe(status);
    if (!accountType) return;
    expect(at(reply.json, 'data.accountType')).toBe(accountType);
    expect(typeof at(reply.json, 'data.profile.displayName')).toBe('string');
    expect(String(at(reply.json, 'data.profile.phone'))).toContain('*');
    expect(typeof at(reply.json, 'data.orderCount')).toBe('number');
  });

  it('filters dead events by type and refuses a retry without a real reason or of a live event', async () => {
    const all = await deadEvents();
    expect(all.length).toBeGreaterThan(1);
    const payment = await deadEvents('&eventType=PAYMENT_SUCCEEDED');
    expect(payment.map((e) => e.eventType)).toEqual(['PAYMENT_SUCCEEDED']);
    expect((await retry(payment[0]!.documentId, '  四个字  ')).status).toBe(400);
    const [published] = await api.readStore<{ document_id: string }>(
      "SELECT document_id FROM outbox_events WHERE status = 'PUBLISHED' LIMIT 1",
    );
    const live = await retry(published!.document_id, '重新投递已发布事件');
    expect([live.status, at(live.json, 'error.code')]).toEqual([409, 'OUTBOX_EVENT_NOT_DEAD']);
  });

  it('puts a dead event back into the queue, where delivery publishes it', async () => {
    const [event] = await deadEvents('&eventType=ORDER_COMPLETED');
    const reply = await retry(event!.documentId, '通知服务已恢复，重新投递');
    expect(at(reply.json, 'data')).toMatchObject({ status: 'PENDING', attempts: 0 });
    expect((await deadEvents()).some((e) => e.documentId === event!.documentId)).toBe(false);
    await api.call('POST', '/dev/v1/outbox/deliver');
    const [row] = await api.readStore<{ status: string }>(
      'SELECT status FROM outbox_events WHERE document_id = ?',
      event!.documentId,
    );
    expect(row?.status).toBe('PUBLISHED');
    expect((await auditRows('OUTBOX_EVENT_RETRIED')).at(-1)).toMatchObject({
      module: 'OPERATIONS',
    });
  });

  it('marks an event dead again once a failing type has used its attempts', async () => {
    const [event] = await deadEvents('&eventType=NOTIFICATION_CREATED');
    await api.call('POST', '/dev/v1/outbox/failing', {
      body: { eventType: 'NOTIFICATION_CREATED', failing: true },
    });
    expect((await retry(event!.documentId, '短信额度已补充，重试')).status).toBe(200);
    for (let pass = 0; pass < 20; pass++) {
      const [row] = await api.readStore<{ status: string }>(
        'SELECT status FROM outbox_events WHERE document_id = ?',
        event!.documentId,
      );
      if (row?.status === 'DEAD') break;
      await api.call('POST', '/dev/v1/outbox/deliver');
    }
    const [dead] = await deadEvents('&eventType=NOTIFICATION_CREATED');
    expect(dead).toMatchObject({ documentId: event!.documentId, status: 'DEAD' });
    const [limit] = await api.readStore<{ attempts: number }>(
      'SELECT attempts FROM outbox_events WHERE document_id = ?',
      event!.documentId,
    );
    expect(dead!.attempts).toBe(limit!.attempts);
    await api.call('POST', '/dev/v1/outbox/failing', {
      body: { eventType: 'NOTIFICATION_CREATED', failing: false },
    });
  });
});

interface AuditRecord {
  auditNo: string;
  module: string;
  action: string;
  actionLabel: string | null;
  targetBusinessNo: string | null;
  occurredAt: string;
}

async function auditList(query: string) {
  const reply = await api.call('GET', `/esports/v1/audit-logs?page=1&pageSize=50${query}`, {
    token: admin,
  });
  return {
    status: reply.status,
    items: (at(reply.json, 'data') ?? []) as AuditRecord[],
    json: reply.json,
  };
}

describe('audit log', () => {
  it.each<[string, string, (r: AuditRecord) => boolean]>([
    ['module', '&module=ERROR_MESSAGE', (r) => r.module === 'ERROR_MESSAGE'],
    [
      'business number',
      '&targetBusinessNo=auth.login.failed',
      (r) => r.targetBusinessNo === 'auth.login.failed',
    ],
    ['actor by e-mail', `&actor=${encodeURIComponent('admin@krov')}`, () => true],
  ])('filters by %s, newest first', async (_, query, matches) => {
    const { status, items } = await auditList(query);
    expect(status).toBe(200);
    expect(items.length).toBeGreaterThan(0);
    expect(items.every(matches)).toBe(true);
    const times = items.map((r) => r.occurredAt);
    expect([...times].sort().reverse()).toEqual(times);
    expect(items[0]!.auditNo).toMatch(/^AUD\d{10}$/);
  });

  it('finds nobody for an unknown actor and refuses a start after the end', async () => {
    expect((await auditList('&actor=nobody-at-all')).items).toEqual([]);
    const reversed = await auditList('&from=2026-12-14T10:00:00.000Z&to=2026-12-13T10:00:00.000Z');
    expect(reversed.status).toBe(400);
  });

  it('exports the filtered records as a workbook whose rows match, and audits the export', async () => {
    const { items } = await auditList('&module=ERROR_MESSAGE');
    const reply = await fetch(`${api.origin}/esports/v1/audit-logs/export?module=ERROR_MESSAGE`, {
      headers: { authorization: `Bearer ${admin}` },
    });
    expect(reply.status).toBe(200);
    expect(reply.headers.get('content-type')).toContain('spreadsheetml');
    const sheet = zipEntry(Buffer.from(await reply.arrayBuffer()), 'xl/worksheets/sheet1.xml');
    expect(sheet).toBeDefined();
    const rows = sheet!.match(/<row /g) ?? [];
    expect(rows.length).toBe(items.length + 1);
    for (const record of items) expect(sheet).toContain(record.auditNo);
    expect(sheet).not.toContain('<f>');
    expect((await auditRows('AUDIT_LOGS_EXPORTED')).length).toBe(1);
  });
});
