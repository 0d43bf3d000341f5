import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { request } from '@/core/api/request';
import { bindSession, type PipelineSession } from '@/core/api/session';
import { FakeAdminApi, type FakeReply } from '@/core/api/testing/fakeAdminApi';
import { setHost } from '@/core/host';
import { resetServerClock, setClockSource } from '@/core/time/clock';
import { loadBootstrap, resetBootstrapCache } from './bootstrap';
import { NodeCryptoPeer } from './testing/nodePeer';

// Sealed exchanges through the whole pipeline, with the Node peer as the server.

const WITHDRAWALS = '/esports/v1/orders';
const LIST_ID = 'admin_get_admin_esports_v1_orders';
const GAME_DELETE = '/esports/v1/games/g-1';
const GAME_DELETE_ID = 'admin_delete_admin_esports_v1_games_gameId';
const POLICY = '/admin/api-encryption/v1/policies/admin_get_admin_esports_v1_orders';
const POLICY_ID = 'api_encryption_admin_patch_policy';

let peer: NodeCryptoPeer;
let api: FakeAdminApi;
let token: string | null;
let unbind: () => void;
const clock = { wall: 1_800_000_000_000, mono: 0 };
const ok = (json: unknown): FakeReply => ({ status: 200, json });

beforeAll(() => {
  peer = new NodeCryptoPeer();
});

beforeEach(() => {
  clock.mono = 0;
  setClockSource({ wallNow: () => clock.wall, monotonicNow: () => clock.mono });
  api = new FakeAdminApi(peer, [LIST_ID, GAME_DELETE_ID]);
  token = 'tok-1';
  const session: PipelineSession = {
    currentToken: () => token,
    setToken: (next) => {
      if (token !== null) token = next;
    },
    clear: () => {
      token = null;
    },
  };
  unbind = bindSession(session);
});

afterEach(() => {
  unbind();
  setHost(null);
  resetBootstrapCache();
  resetServerClock();
  setClockSource(null);
  vi.useRealTimers();
});

describe('sealed requests through the pipeline', () => {
  it('seals a listed operation and opens its reply', async () => {
    api.on('GET', WITHDRAWALS, () => ok({ data: [{ id: 1 }], meta: { total: 1 } }), LIST_ID);
    await expect(request('ordersList')).resolves.toEqual({ data: [{ id: 1 }], meta: { total: 1 } });
    expect(api.seen[0]!.opened?.exchange.operationId).toBe(LIST_ID);
  });

  it('binds the query into the additional data exactly as sent', async () => {
    api.on('GET', WITHDRAWALS, () => ok({ data: [] }), LIST_ID);
    await request('ordersList', { query: { status: ['A', 'B'], q: null, keyword: '张 三' } });
    expect(api.seen[0]!.opened?.exchange.pathAndSearch).toBe(
      '/esports/v1/orders?status=A&status=B&keyword=%E5%BC%A0+%E4%B8%89',
    );
  });

  it('seals a bodiless DELETE with the request tag, no body and an empty idempotency line', async () => {
    api.on('DELETE', GAME_DELETE, () => ({ status: 204 }), GAME_DELETE_ID);
    await expect(
      request('catalogGamesDelete', { params: { gameId: 'g-1' } }),
    ).resolves.toBeUndefined();
    const seen = api.seen[0]!;
    expect(seen.body).toBeUndefined();
    expect(seen.headers.has('x-kr-crypto-request-tag')).toBe(true);
    expect(seen.opened?.exchange.idempotencyKey).toBe('');
    expect(seen.opened?.exchange.authorization).toBe('Bearer tok-1');
  });

  it('always seals the policy change, whatever the bootstrap lists', async () => {
    api.bootstrap = api.bootstrapFor([]);
    api.on('PATCH', POLICY, () => ok({ data: { mode: 'REQUIRED' } }), POLICY_ID);
    await request('apiEncryptionPatchPolicy', {
      params: { operationId: LIST_ID },
      body: { mode: 'REQUIRED', reason: '财务接口必须加密' },
      idempotencyKey: 'idem-9',
    });
    expect(api.seen[0]!.opened?.plaintext).toBe('{"mode":"REQUIRED","reason":"财务接口必须加密"}');
    expect(api.seen[0]!.opened?.exchange.idempotencyKey).toBe('idem-9');
  });

  it.each([
    ['a plain 2xx reply', { status: 200, json: { data: 1 }, plain: true }, '服务端未返回加密响应'],
    [
      'a reply sealed for another request',
      { status: 200, json: { data: 1 }, sealedRequestId: '00000000-0000-4000-8000-000000000000' },
      '加密响应校验失败',
    ],
  ])('refuses %s', async (_name, reply, message) => {
    api.on('GET', WITHDRAWALS, () => reply, LIST_ID);
    await expect(request('ordersList')).rejects.toMatchObject({
      status: 0,
      code: 'API_ENCRYPTION_INVALID',
      message,
    });
  });

  it('accepts a plain 204 to a sealed request', async () => {
    api.on('DELETE', GAME_DELETE, () => ({ status: 204, plain: true }), GAME_DELETE_ID);
    await expect(
      request('catalogGamesDelete', { params: { gameId: 'g-1' } }),
    ).resolves.toBeUndefined();
  });

  it('reads a plain 401 to a sealed request as an error and renews the token', async () => {
    api.on(
      'GET',
      WITHDRAWALS,
      (req) =>
        req.opened?.exchange.authorization === 'Bearer tok-2'
          ? ok({ data: 'after renewal' })
          : { status: 401, json: { error: { code: 'TOKEN_EXPIRED' } }, plain: true },
      LIST_ID,
    );
    api.on('POST', '/admin/access-token', () => ok({ data: { token: 'tok-2' } }));
    await expect(request('ordersList')).resolves.toEqual({ data: 'after renewal' });
  });

  it('refuses to seal an upload', async () => {
    await expect(
      request('/esports/v1/orders', {
        operationId: LIST_ID,
        method: 'POST',
        multipartFile: new File(['x'], 'a.png', { type: 'image/png' }),
      }),
    ).rejects.toMatchObject({
      code: 'API_ENCRYPTION_INVALID',
      message: '加密协议 v1 不支持附件上传',
    });
  });
});

describe('the bootstrap', () => {
  it('is read once for requests within 5000 ms, again after that and after a forced reload', async () => {
    api.on('GET', '/esports/v1/games', () => ok({ data: [] }));
    await Promise.all([request('catalogGamesList'), request('catalogGamesList')]);
    clock.mono = 4999;
    await request('catalogGamesList');
    expect(api.bootstrapReads).toBe(1);
    clock.mono = 5000;
    await request('catalogGamesList');
    expect(api.bootstrapReads).toBe(2);
    await loadBootstrap(true);
    await request('catalogGamesList');
    expect(api.bootstrapReads).toBe(3);
  });

  it.each([
    [
      'of version "2"',
      () => (api.bootstrap = { ...api.bootstrap, version: '2' }),
      0,
      '服务端加密配置不可用',
    ],
    [
      'without a kid',
      () => (api.bootstrap = { ...api.bootstrap, kid: '' }),
      0,
      '服务端加密配置不可用',
    ],
    ['answered with 503', () => (api.bootstrapStatus = 503), 503, '无法读取接口加密配置'],
  ])('fails every request when it is %s', async (_name, breakIt, status, message) => {
    breakIt();
    api.on('GET', '/esports/v1/games', () => ok({ data: [] }));
    await expect(request('catalogGamesList')).rejects.toMatchObject({
      status,
      code: 'API_ENCRYPTION_UNAVAILABLE',
      message,
    });
    expect(api.seen).toHaveLength(0);
  });

  it('fails with the unreadable text when the host cannot reach it', async () => {
    api.hub.httpHandler = () => Promise.reject(new Error('refused'));
    await expect(loadBootstrap()).rejects.toMatchObject({
      status: 0,
      code: 'API_ENCRYPTION_UNAVAILABLE',
      message: '无法读取接口加密配置',
    });
  });

  it('gives up reading it after 10000 ms', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    api.hub.httpHandler = () => new Promise(() => undefined);
    const read = loadBootstrap();
    const outcome = expect(read).rejects.toMatchObject({
      status: 0,
      code: 'API_ENCRYPTION_UNAVAILABLE',
      message: '无法读取接口加密配置',
    });
    await vi.advanceTimersByTimeAsync(9999);
    expect(loadBootstrap()).toBe(read);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
  });

  it('reloads after a key rotation and retries the request sealed, once', async () => {
    let rejections = 0;
    api.bootstrap = api.bootstrapFor([]);
    api.on(
      'GET',
      '/esports/v1/games',
      (req) => {
        if (req.opened) return ok({ data: 'sealed' });
        rejections += 1;
        return { status: 426, json: { error: { code: 'API_ENCRYPTION_REQUIRED' } } };
      },
      'admin_get_admin_esports_v1_games',
    );
    await expect(request('catalogGamesList')).resolves.toEqual({ data: 'sealed' });
    expect(rejections).toBe(1);
    expect(api.bootstrapReads).toBe(2);
  });

  it('gives up after one forced retry', async () => {
    api.on(
      'GET',
      WITHDRAWALS,
      () => ({
        status: 400,
        json: { error: { code: 'API_ENCRYPTION_KEY_ID_INVALID' } },
        plain: true,
      }),
      LIST_ID,
    );
    await expect(request('ordersList')).rejects.toMatchObject({
      status: 400,
      code: 'API_ENCRYPTION_KEY_ID_INVALID',
    });
    expect(api.seen).toHaveLength(2);
  });
});
