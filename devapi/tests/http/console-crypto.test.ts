// The console's own sealing code against the server: both ends of the payload encryption.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { EncryptionBootstrap } from '@/core/crypto/bootstrap';
import { openReply, sealRequest } from '@/core/crypto/seal';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let token: string;
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

async function bootstrap(): Promise<EncryptionBootstrap> {
  const reply = await api.call('GET', '/admin/api-encryption/v1/bootstrap');
  return at(reply.json, 'data') as EncryptionBootstrap;
}

// Sends one request sealed by the console and returns the opened reply body as JSON.
async function consoleCall(
  method: string,
  pathAndSearch: string,
  operationId: string,
  body?: unknown,
): Promise<{ status: number; json: unknown }> {
  const headers = new Headers({
    accept: 'application/json',
    authorization: `Bearer ${token}`,
  });
  if (method !== 'GET') headers.set('idempotency-key', randomUUID());
  const text = body === undefined ? undefined : JSON.stringify(body);
  if (text !== undefined) headers.set('content-type', 'application/json');
  const sealed = await sealRequest(
    await bootstrap(),
    text,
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
    json: JSON.parse(new TextDecoder().decode(opened.body ?? new Uint8Array())),
  };
}

describe('the console sealing against the server', () => {
  it('changes a policy through the always-sealed operation', async () => {
    const target = 'admin_get_admin_business_semantics_v1_dictionaries';
    const list = await api.call('GET', '/admin/api-encryption/v1/policies', { token });
    const policy = (at(list.json, 'data') as { operationId: string; version: number }[]).find(
      (p) => p.operationId === target,
    )!;
    const changed = await consoleCall(
      'PATCH',
      `/admin/api-encryption/v1/policies/${target}`,
      'api_encryption_admin_patch_policy',
      { encryptionRequired: true, expectedVersion: policy.version, reason: '字典读取需要加密' },
    );
    expect(changed.status).toBe(200);
    expect(at(changed.json, 'data.encryptionRequired')).toBe(true);
  });

  it('reads a sealed GET with a query and no body', async () => {
    const plain = await api.call(
      'GET',
      '/admin/business-semantics/v1/dictionaries?codes=ORDER_STATUS',
      { token },
    );
    expect(plain.status).toBe(426);
    const sealed = await consoleCall(
      'GET',
      '/admin/business-semantics/v1/dictionaries?codes=ORDER_STATUS',
      'admin_get_admin_business_semantics_v1_dictionaries',
    );
    expect(sealed.status).toBe(200);
    expect(at(sealed.json, 'data.dictionaries.0.code')).toBe('ORDER_STATUS');
  });

  it('opens a sealed error reply into the server error', async () => {
    const missing = await consoleCall(
      'GET',
      '/admin/business-semantics/v1/dictionaries?codes=NO_SUCH_CODE',
      'admin_get_admin_business_semantics_v1_dictionaries',
    );
    expect(missing.status).toBe(404);
    expect(at(missing.json, 'error.code')).toBe('DICTIONARY_NOT_FOUND');
  });
});
