import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { sealRequest, type Bootstrap } from './lib/seal';

let api: Devapi;
let token: string;
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

const PATCH_ID = 'api_encryption_admin_patch_policy';
const policyPath = (operationId: string) => `/admin/api-encryption/v1/policies/${operationId}`;

async function bootstrap(): Promise<Bootstrap> {
  const reply = await api.call('GET', '/admin/api-encryption/v1/bootstrap');
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as Bootstrap;
}

async function sealedPatch(
  boot: Bootstrap,
  operationId: string,
  body: unknown,
  overrides: { timestamp?: number; requestId?: string } = {},
) {
  const idempotencyKey = randomUUID();
  const authorization = `Bearer ${token}`;
  const sealed = await sealRequest({
    bootstrap: boot,
    operationId: PATCH_ID,
    method: 'PATCH',
    pathAndSearch: policyPath(operationId),
    body,
    authorization,
    idempotencyKey,
    ...overrides,
  });
  const reply = await api.call('PATCH', policyPath(operationId), {
    rawBody: sealed.body,
    headers: { ...sealed.headers, authorization, 'idempotency-key': idempotencyKey },
  });
  return { reply, sealed };
}

async function policyVersion(operationId: string): Promise<number> {
  const list = await api.call('GET', '/admin/api-encryption/v1/policies', { token });
  const policy = (at(list.json, 'data') as { operationId: string; version: number }[]).find(
    (p) => p.operationId === operationId,
  );
  return policy!.version;
}

describe('payload encryption', () => {
  it('announces protocol 1 with an RSA key and the required operations', async () => {
    const boot = await bootstrap();
    expect(boot).toMatchObject({ version: '1', algorithm: 'RSA-OAEP-256+A256GCM' });
    expect(boot.kid).toBeTruthy();
    expect(boot.requiredOperationIds).toContain(PATCH_ID);
    expect(boot.requiredOperationIds).not.toContain('communication_admin_post_attachment');
  });

  it('refuses a plain request to a required operation with 426', async () => {
    const plain = await api.call('PATCH', policyPath('admin_get_admin_users_me'), {
      token,
      body: { encryptionRequired: true, expectedVersion: 1, reason: '需要加密保护' },
    });
    expect(plain.status).toBe(426);
    expect(at(plain.json, 'error.code')).toBe('API_ENCRYPTION_REQUIRED');
  });

  it('opens a sealed request, applies it and seals the reply', async () => {
    const target = 'admin_get_admin_users_me';
    const version = await policyVersion(target);
    const { reply, sealed } = await sealedPatch(await bootstrap(), target, {
      encryptionRequired: true,
      expectedVersion: version,
      reason: '管理员资料需要加密传输',
    });
    expect(reply.status).toBe(200);
    expect(reply.headers.get('x-kr-crypto-version')).toBe('1');
    const body = JSON.parse(await sealed.open(reply.status, reply.headers, reply.text));
    expect(body.data).toMatchObject({ operationId: target, encryptionRequired: true });
    expect(body.data.version).toBe(version + 1);
    expect((await bootstrap()).requiredOperationIds).toContain(target);
    // The operation now refuses plain requests.
    expect((await api.call('GET', '/admin/users/me', { token })).status).toBe(426);
  });

  it('seals error replies too, so a stale version is read through the seal', async () => {
    const { reply, sealed } = await sealedPatch(await bootstrap(), 'admin_post_admin_logout', {
      encryptionRequired: true,
      expectedVersion: 99,
      reason: '版本冲突的检查',
    });
    expect(reply.status).toBe(409);
    const body = JSON.parse(await sealed.open(reply.status, reply.headers, reply.text));
    expect(body.error.code).toBe('API_ENCRYPTION_POLICY_VERSION_CONFLICT');
  });

  it('refuses stale timestamps and reused request ids as expired', async () => {
    const boot = await bootstrap();
    const body = { encryptionRequired: false, expectedVersion: 1, reason: '时间戳检查用例' };
    const stale = await sealedPatch(boot, 'admin_post_admin_logout', body, {
      timestamp: Date.now() - 6 * 60 * 1000,
    });
    expect(at(stale.reply.json, 'error.code')).toBe('API_ENCRYPTION_EXPIRED');

    const requestId = randomUUID();
    const first = await sealedPatch(boot, 'admin_post_admin_logout', body, { requestId });
    expect(first.reply.status).not.toBe(400);
    const replayed = await sealedPatch(boot, 'admin_post_admin_logout', body, { requestId });
    expect(at(replayed.reply.json, 'error.code')).toBe('API_ENCRYPTION_EXPIRED');
  });

  it('makes old key ids fail after a rotation', async () => {
    const before = await bootstrap();
    await api.call('POST', '/dev/v1/encryption/rotate-key');
    const after = await bootstrap();
    expect(after.kid).not.toBe(before.kid);
    const stale = await sealedPatch(before, 'admin_post_admin_logout', {
      encryptionRequired: false,
      expectedVersion: 1,
      reason: '旧密钥不应可用',
    });
    expect(stale.reply.status).toBe(400);
    expect(at(stale.reply.json, 'error.code')).toBe('API_ENCRYPTION_KEY_ID_INVALID');
  });

  it('refuses a body that was not sealed under the announced key', async () => {
    const boot = await bootstrap();
    const sealed = await sealRequest({
      bootstrap: boot,
      operationId: PATCH_ID,
      method: 'PATCH',
      pathAndSearch: policyPath('admin_post_admin_logout'),
      body: { encryptionRequired: true, expectedVersion: 1, reason: '篡改的请求' },
      authorization: `Bearer ${token}`,
    });
    // Sent without the authorization line that the seal binds.
    const reply = await api.call('PATCH', policyPath('admin_post_admin_logout'), {
      rawBody: sealed.body,
      headers: sealed.headers,
    });
    expect(reply.status).toBe(400);
    expect(at(reply.json, 'error.code')).toBe('API_ENCRYPTION_INVALID');
  });
});
