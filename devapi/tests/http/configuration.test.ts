// The configuration center over HTTP: every refusal of a save, the version and history it
// leaves, who may read what, and that its operations travel only sealed.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleCall } from './lib/consoleSeal';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let admin: string;
let finance: string;
beforeAll(async () => {
  api = await startDevapi();
  admin = (await api.login('admin@krov.local')).token;
  finance = (await api.login('finance@krov.local')).token;
});
afterAll(() => api.stop());

const BASE = '/admin/configuration-center/v1';

const sealed = (
  token: string,
  method: string,
  pathAndSearch: string,
  operationId: string,
  body?: unknown,
) => consoleCall(api, token, method, pathAndSearch, operationId, body);

const readDomain = (token: string, code: string) =>
  sealed(token, 'GET', `${BASE}/domains/${code}`, 'configuration_admin_get_domain');
const patchDomain = (token: string, code: string, body: unknown) =>
  sealed(token, 'PATCH', `${BASE}/domains/${code}`, 'configuration_admin_patch_domain', body);

async function versionOf(code: string): Promise<number> {
  return at((await readDomain(admin, code)).json, 'data.version') as number;
}

describe('saving a configuration domain', () => {
  it.each<[string, string, (version: number) => unknown, number, string, string[]?]>([
    [
      'a stale version',
      'CATALOG',
      (v) => ({
        expectedVersion: v + 1,
        reason: '调整',
        changes: { maximumServiceDurationDays: 60 },
      }),
      409,
      'CONFIGURATION_VERSION_CONFLICT',
    ],
    [
      'an unknown key',
      'CATALOG',
      (v) => ({ expectedVersion: v, reason: '调整', changes: { noSuchKey: 1 } }),
      422,
      'CONFIGURATION_UNKNOWN_FIELD',
      ['noSuchKey'],
    ],
    [
      'a fixed field',
      'CATALOG',
      (v) => ({ expectedVersion: v, reason: '调整', changes: { zeroPricePackageAllowed: true } }),
      422,
      'CONFIGURATION_FIELD_FIXED',
      ['zeroPricePackageAllowed'],
    ],
    [
      'a value outside its rule',
      'CATALOG',
      (v) => ({ expectedVersion: v, reason: '调整', changes: { minimumPackagePriceMinor: '012' } }),
      422,
      'CONFIGURATION_VALIDATION_FAILED',
      ['minimumPackagePriceMinor'],
    ],
    [
      'a cross-field rule',
      'ORDER_FULFILLMENT',
      (v) => ({
        expectedVersion: v,
        reason: '调整',
        changes: { pendingPaymentReminderMinutesBefore: 30 },
      }),
      422,
      'CONFIGURATION_VALIDATION_FAILED',
      ['pendingPaymentReminderMinutesBefore'],
    ],
    [
      'no change',
      'CATALOG',
      (v) => ({ expectedVersion: v, reason: '调整', changes: {} }),
      422,
      'CONFIGURATION_CHANGES_EMPTY',
    ],
    [
      'a blank reason',
      'CATALOG',
      (v) => ({ expectedVersion: v, reason: '   ', changes: { maximumServiceDurationDays: 60 } }),
      400,
      'REASON_INVALID',
    ],
    [
      'a reason of 3001 characters',
      'CATALOG',
      (v) => ({
        expectedVersion: v,
        reason: '因'.repeat(3001),
        changes: { maximumServiceDurationDays: 60 },
      }),
      400,
      'REASON_INVALID',
    ],
  ])('refuses %s', async (_name, code, body, status, errorCode, keys) => {
    const before = await versionOf(code);
    const reply = await patchDomain(admin, code, body(before));
    expect(reply.status).toBe(status);
    expect(at(reply.json, 'error.code')).toBe(errorCode);
    if (keys) expect(at(reply.json, 'error.details.keys')).toEqual(keys);
    expect(await versionOf(code)).toBe(before);
  });

  it('refuses a save without the manage code, and a read without any code of the domain', async () => {
    expect((await readDomain(finance, 'PAYMENT_SETTLEMENT')).status).toBe(200);
    const save = await patchDomain(finance, 'PAYMENT_SETTLEMENT', {
      expectedVersion: 1,
      reason: '调整',
      changes: { minimumWithdrawalMinor: '2000' },
    });
    expect(save.status).toBe(403);
    expect((await readDomain(finance, 'CATALOG')).status).toBe(403);
    expect((await readDomain(admin, 'NO_SUCH_DOMAIN')).status).toBe(404);
  });

  it('refuses lowering only the dual-approval threshold below the stored auto-approval one', async () => {
    let version = await versionOf('PAYMENT_SETTLEMENT');
    const raise = await patchDomain(admin, 'PAYMENT_SETTLEMENT', {
      expectedVersion: version,
      reason: '提高自动审批额度',
      changes: { withdrawalAutoApprovalThresholdMinor: '200000' },
    });
    expect(raise.status).toBe(200);
    version += 1;
    const lower = await patchDomain(admin, 'PAYMENT_SETTLEMENT', {
      expectedVersion: version,
      reason: '降低复核门槛',
      changes: { dualApprovalThresholdMinor: '100000' },
    });
    expect(lower.status).toBe(422);
    expect(at(lower.json, 'error.details.keys')).toEqual([
      'dualApprovalThresholdMinor',
      'withdrawalAutoApprovalThresholdMinor',
    ]);
  });

  it('accepts a short reason and leaves a version, a snapshot and an audit record', async () => {
    const before = await versionOf('CATALOG');
    const reply = await patchDomain(admin, 'CATALOG', {
      expectedVersion: before,
      reason: '调整期',
      changes: { maximumServiceDurationDays: 45 },
    });
    expect(reply.status).toBe(200);
    expect(at(reply.json, 'data.version')).toBe(before + 1);
    expect(at(reply.json, 'data.settings.maximumServiceDurationDays')).toBe(45);
    expect(at(reply.json, 'data.updatedByNameSnapshot')).toBeTruthy();
    const snapshots = await api.readStore<{ version: number; settings: string }>(
      'SELECT version, settings FROM configuration_history WHERE domain_code = ? ORDER BY version',
      'CATALOG',
    );
    expect(snapshots.map((s) => s.version)).toEqual([1, before + 1]);
    expect(JSON.parse(snapshots[1]!.settings).maximumServiceDurationDays).toBe(45);
    const audit = await api.readStore<{ module: string; action: string; target_id: string }>(
      "SELECT module, action, target_id FROM audit_logs WHERE module = 'CONFIGURATION'",
    );
    expect(audit).toContainEqual({
      module: 'CONFIGURATION',
      action: 'UPDATE_DOMAIN',
      target_id: 'CATALOG',
    });
  });

  it('requires the sealed exchange: a plain save is refused with 426', async () => {
    const reply = await api.call('PATCH', `${BASE}/domains/CATALOG`, {
      token: admin,
      headers: { 'idempotency-key': randomUUID() },
      body: { expectedVersion: 1, reason: '调整', changes: { maximumServiceDurationDays: 60 } },
    });
    expect(reply.status).toBe(426);
    const journal = await api.call(
      'GET',
      '/dev/v1/exchanges?operationId=configuration_admin_patch_domain',
    );
    const exchanges = at(journal.json, 'data') as { sealed: boolean; status: number }[];
    expect(exchanges.at(-1)).toMatchObject({ sealed: false, status: 426 });
    expect(exchanges.some((e) => e.sealed && e.status === 200)).toBe(true);
  });
});

describe('history, list and readiness', () => {
  it('lists only the domains and history an admin may read', async () => {
    const list = await sealed(finance, 'GET', `${BASE}/domains`, 'configuration_admin_get_domains');
    expect(
      (at(list.json, 'data.items') as { domainCode: string }[]).map((d) => d.domainCode),
    ).toEqual(['PAYMENT_SETTLEMENT']);
    const history = await sealed(
      finance,
      'GET',
      `${BASE}/history?page=1&pageSize=50`,
      'configuration_admin_get_history',
    );
    const items = at(history.json, 'data.items') as { domainCode: string }[];
    expect(new Set(items.map((i) => i.domainCode))).toEqual(new Set(['PAYMENT_SETTLEMENT']));
    expect(at(history.json, 'data.total')).toBe(items.length);
    const other = await sealed(
      finance,
      'GET',
      `${BASE}/domains/CATALOG/history`,
      'configuration_admin_get_domain_history',
    );
    expect(other.status).toBe(403);
  });

  it('pages the history newest first', async () => {
    const reply = await sealed(
      admin,
      'GET',
      `${BASE}/history?page=1&pageSize=10`,
      'configuration_admin_get_history',
    );
    const items = at(reply.json, 'data.items') as { updatedAtBusiness: string; version: number }[];
    expect(items).toHaveLength(10);
    const total = at(reply.json, 'data.total') as number;
    expect(at(reply.json, 'data.totalPages')).toBe(Math.ceil(total / 10));
    const times = items.map((i) => i.updatedAtBusiness);
    expect([...times].sort().reverse()).toEqual(times);
  });

  it('reports every dependency, and a blocking one when HTTPS is switched off', async () => {
    const read = () =>
      sealed(admin, 'GET', `${BASE}/readiness`, 'configuration_admin_get_readiness');
    const first = await read();
    expect(Object.keys(at(first.json, 'data.dependencies') as object)).toHaveLength(13);
    expect(at(first.json, 'data.overallReady')).toBe(true);
    expect(at(first.json, 'data.dependencies.redis.status')).toBe('OPTIONAL');
    const version = await versionOf('INFRASTRUCTURE');
    const off = await patchDomain(admin, 'INFRASTRUCTURE', {
      expectedVersion: version,
      reason: '证书过期',
      changes: { httpsEnabled: false },
    });
    expect(off.status).toBe(200);
    const second = await read();
    expect(at(second.json, 'data.overallReady')).toBe(false);
    expect(at(second.json, 'data.dependencies.https')).toEqual({
      status: 'NOT_READY',
      configured: false,
    });
    const probe = await api.call('POST', '/dev/v1/readiness/probes', {
      body: { key: 'database', status: 'NOT_READY' },
    });
    expect(probe.status).toBe(204);
    expect(at((await read()).json, 'data.dependencies.database.status')).toBe('NOT_READY');
    await api.call('POST', '/dev/v1/readiness/probes', { body: { key: 'database' } });
    expect(
      (await sealed(finance, 'GET', `${BASE}/readiness`, 'configuration_admin_get_readiness'))
        .status,
    ).toBe(403);
  });
});

describe('settings other modules apply', () => {
  it('issues admin invitations for the saved number of days', async () => {
    const saved = await patchDomain(admin, 'SECURITY_ACCOUNT', {
      expectedVersion: await versionOf('SECURITY_ACCOUNT'),
      reason: '缩短邀请有效期',
      changes: { adminInvitationTtlDays: 3 },
    });
    expect(saved.status).toBe(200);
    const roles = at(
      (await api.call('GET', '/esports/v1/rbac/roles', { token: admin })).json,
      'data.roles',
    ) as { id: number; code: string }[];
    const invited = await api.call('POST', '/esports/v1/rbac/admin-users', {
      token: admin,
      headers: { 'idempotency-key': randomUUID() },
      body: {
        email: 'ttl@krov.local',
        firstname: '新',
        lastname: null,
        roleIds: [roles.find((r) => r.code === 'dispatcher')!.id],
        reason: '新同事入职开通',
      },
    });
    expect(invited.status).toBe(200);
    const expiresAt = at(invited.json, 'data.invitationExpiresAt') as string;
    const issuedAt = Date.parse(invited.headers.get('date') ?? '');
    expect(Math.round((Date.parse(expiresAt) - issuedAt) / 86_400_000)).toBe(3);
  });
});
