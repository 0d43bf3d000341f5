// The console's own sealing code against the server: both ends of the payload encryption.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleCall } from './lib/consoleSeal';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let token: string;
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

const call = (method: string, pathAndSearch: string, operationId: string, body?: unknown) =>
  consoleCall(api, token, method, pathAndSearch, operationId, body);

describe('the console sealing against the server', () => {
  it('changes a policy through the always-sealed operation', async () => {
    const target = 'admin_get_admin_business_semantics_v1_dictionaries';
    const list = await api.call('GET', '/admin/api-encryption/v1/policies', { token });
    const policy = (at(list.json, 'data') as { operationId: string; version: number }[]).find(
      (p) => p.operationId === target,
    )!;
    const changed = await call(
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
    const sealed = await call(
      'GET',
      '/admin/business-semantics/v1/dictionaries?codes=ORDER_STATUS',
      'admin_get_admin_business_semantics_v1_dictionaries',
    );
    expect(sealed.status).toBe(200);
    expect(at(sealed.json, 'data.dictionaries.0.code')).toBe('ORDER_STATUS');
  });

  it('opens a sealed error reply into the server error', async () => {
    const missing = await call(
      'GET',
      '/admin/business-semantics/v1/dictionaries?codes=NO_SUCH_CODE',
      'admin_get_admin_business_semantics_v1_dictionaries',
    );
    expect(missing.status).toBe(404);
    expect(at(missing.json, 'error.code')).toBe('DICTIONARY_NOT_FOUND');
  });
});
