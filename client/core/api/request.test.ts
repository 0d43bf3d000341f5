import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetBootstrapCache } from '@/core/crypto/bootstrap';
import { NodeCryptoPeer } from '@/core/crypto/testing/nodePeer';
import { setHost } from '@/core/host';
import { resetServerClock, serverNow, setClockSource } from '@/core/time/clock';
import { readBlobBytes } from './blobBytes';
import { attempt, renewAccessToken, request, requestReply } from './request';
import { bindSession, PERMISSIONS_REFRESH_EVENT, type PipelineSession } from './session';
import { FakeAdminApi, TEST_ORIGIN, type FakeReply } from './testing/fakeAdminApi';

let peer: NodeCryptoPeer;
let api: FakeAdminApi;
let session: FakeSession;
let unbind: () => void;
const clock = { wall: 1_800_000_000_000, mono: 0 };

class FakeSession implements PipelineSession {
  cleared: boolean[] = [];
  constructor(public token: string | null) {}
  currentToken() {
    return this.token;
  }
  setToken(token: string) {
    if (this.token !== null) this.token = token;
  }
  clear(expired: boolean) {
    this.token = null;
    this.cleared.push(expired);
  }
}

beforeAll(() => {
  peer = new NodeCryptoPeer();
});

beforeEach(() => {
  clock.wall = 1_800_000_000_000;
  clock.mono = 0;
  setClockSource({ wallNow: () => clock.wall, monotonicNow: () => clock.mono });
  api = new FakeAdminApi(peer);
  session = new FakeSession('tok-1');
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

const ok = (json: unknown = { data: null }): FakeReply => ({ status: 200, json });
const ORDERS = '/esports/v1/orders';

describe('building an attempt', () => {
  it('sends Accept, the idempotency key and the session token instead of a caller token', async () => {
    api.on('PATCH', '/esports/v1/games/g1', () => ok());
    await request('catalogGamesUpdate', {
      params: { gameId: 'g1' },
      body: { name: '王者荣耀' },
      idempotencyKey: 'idem-7',
      headers: { Authorization: 'Bearer forged', 'X-Extra': 'kept' },
    });
    const sent = api.seen[0]!;
    expect(sent.method).toBe('PATCH');
    expect(sent.url.href).toBe(`${TEST_ORIGIN}/esports/v1/games/g1`);
    expect(sent.headers.get('accept')).toBe('application/json');
    expect(sent.headers.get('idempotency-key')).toBe('idem-7');
    expect(sent.headers.get('authorization')).toBe('Bearer tok-1');
    expect(sent.headers.get('x-extra')).toBe('kept');
    expect(sent.headers.get('content-type')).toBe('application/json');
    expect(sent.bodyText).toBe('{"name":"王者荣耀"}');
  });

  it('sends no session token when auth is false', async () => {
    api.on('GET', ORDERS, () => ok());
    await request(ORDERS, { operationId: 'x', auth: false });
    expect(api.seen[0]!.headers.has('authorization')).toBe(false);
  });

  it.each(['esports/v1/orders', '//evil.example/esports/v1/orders', ''])(
    'refuses the path %j before any traffic',
    async (path) => {
      await expect(request(path, { operationId: 'x' })).rejects.toMatchObject({
        status: 0,
        code: 'ADMIN_API_PATH_INVALID',
        message: 'Admin API 必须使用站内绝对路径',
      });
      expect(api.bootstrapReads).toBe(0);
      expect(api.seen).toHaveLength(0);
    },
  );

  it('refuses a catalogue call with a path parameter missing', async () => {
    await expect(request('catalogGamesUpdate', {})).rejects.toMatchObject({
      code: 'ADMIN_API_PATH_INVALID',
    });
  });

  it('writes the query in order, repeating lists and skipping null and absent values', async () => {
    api.on('GET', ORDERS, () => ok({ data: [] }));
    await request('ordersList', {
      query: {
        status: ['A', 'B'],
        q: null,
        none: undefined,
        flag: true,
        off: false,
        n: 2.5,
        s: 'a b&c',
      },
    });
    expect(api.seen[0]!.url.search).toBe('?status=A&status=B&flag=true&off=false&n=2.5&s=a+b%26c');
  });

  it.each([
    ['text as is', 'plain text', null, 'plain text'],
    ['bytes as is', new Uint8Array([104, 105]), null, 'hi'],
    ['a JSON array', [1, 'a'], 'application/json', '[1,"a"]'],
  ])('sends %s', async (_name, body, contentType, text) => {
    api.on('POST', ORDERS, () => ok());
    await request(ORDERS, { operationId: 'x', method: 'post', body });
    expect(api.seen[0]!.method).toBe('POST');
    expect(api.seen[0]!.headers.get('content-type')).toBe(contentType);
    expect(api.seen[0]!.bodyText).toBe(text);
  });

  it('sends form data as a multipart body', async () => {
    api.on('POST', ORDERS, () => ok());
    const form = new FormData();
    form.append('note', '备注');
    form.append('file', new File(['abc'], 'a.txt', { type: 'text/plain' }));
    await request(ORDERS, { operationId: 'x', method: 'POST', body: form });
    const type = api.seen[0]!.headers.get('content-type') ?? '';
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(type)?.[1];
    expect(boundary).toBeTruthy();
    expect(api.seen[0]!.bodyText).toBe(
      `--${boundary}\r\nContent-Disposition: form-data; name="note"\r\n\r\n备注\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="a.txt"\r\n` +
        `Content-Type: text/plain\r\n\r\nabc\r\n--${boundary}--\r\n`,
    );
  });

  it('sets the server clock from the Date header of a reply', async () => {
    api.on('GET', ORDERS, () => ({
      ...ok(),
      headers: [['date', 'Wed, 16 Dec 2026 08:00:00 GMT']],
    }));
    await request(ORDERS, { operationId: 'x' });
    clock.mono += 2500;
    expect(serverNow()).toBe(Date.UTC(2026, 11, 16, 8, 0, 2, 500));
  });

  it.each([
    ['auto with JSON', 'auto', 'application/json', '{"a":1}', { a: 1 }],
    ['auto with text', 'auto', 'text/csv', 'a,b', 'a,b'],
    ['auto with an empty body', 'auto', 'application/json', '', undefined],
    ['text', 'text', 'application/json', '{"a":1}', '{"a":1}'],
    ['json whatever the type', 'json', 'text/plain', '[2]', [2]],
  ] as const)('reads the body as %s', async (_name, responseType, contentType, text, value) => {
    api.on('GET', ORDERS, () => ({ status: 200, text, headers: [['content-type', contentType]] }));
    api.hub.httpHandler = wrapContentType(api, contentType);
    await expect(request(ORDERS, { operationId: 'x', responseType })).resolves.toEqual(value);
  });

  it('reads a blob and an array buffer', async () => {
    api.on('GET', ORDERS, () => ({ status: 200, text: 'xlsx-bytes' }));
    const blob = await request<Blob>(ORDERS, { operationId: 'x', responseType: 'blob' });
    expect(new TextDecoder().decode(await readBlobBytes(blob))).toBe('xlsx-bytes');
    const buffer = await request<ArrayBuffer>(ORDERS, {
      operationId: 'x',
      responseType: 'arrayBuffer',
    });
    expect(new TextDecoder().decode(buffer)).toBe('xlsx-bytes');
  });

  it.each([204, 205, 304])('reads no body from a %i reply', async (status) => {
    api.on('GET', ORDERS, () => ({ status, json: { ignored: true } }));
    const reply = await attempt(ORDERS, { operationId: 'x' }, false);
    expect(reply.status).toBe(status);
    expect(reply.body).toBeUndefined();
  });

  it.each([
    ['a JSON body that does not parse', () => Promise.resolve(brokenJson())],
    ['a host that cannot connect', () => Promise.reject(new Error('connection refused'))],
  ])('turns %s into NETWORK_ERROR', async (_name, reply) => {
    api.on('GET', ORDERS, () => ok());
    const serve = api.hub.httpHandler;
    api.hub.httpHandler = (req) => (req.url.endsWith(ORDERS) ? reply() : serve(req));
    await expect(request(ORDERS, { operationId: 'x' })).rejects.toMatchObject({
      name: 'ApiError',
      status: 0,
      code: 'NETWORK_ERROR',
      message: '无法连接 Admin 后台服务，请检查服务状态',
    });
  });
});

function brokenJson() {
  return {
    status: 200,
    statusText: 'OK',
    headers: [['content-type', 'application/json']] as [string, string][],
    body: new TextEncoder().encode('{"data":'),
  };
}

function wrapContentType(fake: FakeAdminApi, contentType: string) {
  const serve = fake.hub.httpHandler;
  return async (req: Parameters<typeof serve>[0]) => {
    const reply = await serve(req);
    return {
      ...reply,
      headers: reply.headers.map(([n, v]): [string, string] => [
        n,
        n === 'content-type' ? contentType : v,
      ]),
    };
  };
}

describe('time limit and cancellation', () => {
  it.each([
    ['the time limit passes', undefined, 'REQUEST_TIMEOUT', '请求超时，请稍后重试'],
    ['the caller cancels', 'abort', 'REQUEST_ABORTED', '请求已取消'],
  ])('fails when %s', async (_name, action, code, message) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    api.on('GET', ORDERS, () => new Promise<FakeReply>(() => undefined));
    const controller = new AbortController();
    const pending = request(ORDERS, { operationId: 'x', signal: controller.signal, timeout: 2000 });
    const outcome = expect(pending).rejects.toMatchObject({ status: 0, code, message });
    await vi.advanceTimersByTimeAsync(1999);
    if (action === 'abort') controller.abort();
    else await vi.advanceTimersByTimeAsync(1);
    await outcome;
  });

  it('uses 15000 ms when no limit is given', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let answer: (reply: FakeReply) => void = () => undefined;
    api.on('GET', ORDERS, () => new Promise<FakeReply>((resolve) => (answer = resolve)));
    const pending = request(ORDERS, { operationId: 'x' });
    await vi.advanceTimersByTimeAsync(14_999);
    answer(ok({ data: 1 }));
    await expect(pending).resolves.toEqual({ data: 1 });
  });

  it('starts the limit after the encryption step, not before', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const serve = api.hub.httpHandler;
    api.hub.httpHandler = async (req) => {
      if (req.url.endsWith('/bootstrap')) await new Promise((r) => setTimeout(r, 1500));
      return serve(req);
    };
    api.on('GET', ORDERS, () => ok({ data: 'in time' }));
    const pending = request(ORDERS, { operationId: 'x', timeout: 1000 });
    await vi.advanceTimersByTimeAsync(1500);
    await expect(pending).resolves.toEqual({ data: 'in time' });
  });

  it('never sends a request whose caller has already cancelled', async () => {
    api.on('GET', ORDERS, () => ok());
    await expect(
      request(ORDERS, { operationId: 'x', signal: AbortSignal.abort() }),
    ).rejects.toMatchObject({ code: 'REQUEST_ABORTED' });
    expect(api.seen).toHaveLength(0);
  });
});

describe('uploads', () => {
  const file = () => new File(['attachment-bytes'], '截图 1.png', { type: 'image/png' });

  it.each([
    ['with a body', { method: 'POST', body: { a: 1 } }],
    ['with GET', { method: 'GET' }],
  ])('refuses an upload %s', async (_name, extra) => {
    await expect(
      request('/admin/communication-center/v1/attachments', {
        operationId: 'communication_admin_post_attachment',
        multipartFile: file(),
        ...extra,
      }),
    ).rejects.toMatchObject({
      status: 0,
      code: 'ADMIN_UPLOAD_INVALID',
      message: 'Admin 附件上传参数无效',
    });
  });

  it('hands a communication attachment to the host relay and reads its reply', async () => {
    const relayed: { url: string; authorization: string | null; bytes: string }[] = [];
    api.hub.uploadHandler = async (bytes, headers) => {
      relayed.push({ ...headers, bytes: new TextDecoder().decode(bytes) });
      return {
        status: 201,
        statusText: 'Created',
        headers: [
          ['content-type', 'application/json'],
          ['date', 'Wed, 16 Dec 2026 09:00:00 GMT'],
        ],
        body: '{"data":{"id":"att-1"}}',
      };
    };
    const body = await request('communicationAttachmentUpload', {
      multipartFile: file(),
      idempotencyKey: 'k',
      query: { filename: 'old', conversationId: 'c1' },
      timeout: 180_000,
    });
    expect(body).toEqual({ data: { id: 'att-1' } });
    expect(relayed).toEqual([
      {
        url: `${TEST_ORIGIN}/admin/communication-center/v1/attachments?filename=%E6%88%AA%E5%9B%BE+1.png&conversationId=c1&mime=image%2Fpng`,
        authorization: 'Bearer tok-1',
        bytes: 'attachment-bytes',
      },
    ]);
    expect(serverNow()).toBe(Date.UTC(2026, 11, 16, 9));
    expect(api.seen).toHaveLength(0);
  });

  it('keeps a relayed upload going when the caller cancels after the hand-over', async () => {
    let finish: () => void = () => undefined;
    let handedOver = false;
    api.hub.uploadHandler = () =>
      new Promise((resolve) => {
        handedOver = true;
        finish = () =>
          resolve({
            status: 200,
            statusText: 'OK',
            headers: [['content-type', 'application/json']],
            body: '{"data":1}',
          });
      });
    const controller = new AbortController();
    const pending = request('communicationAttachmentUpload', {
      multipartFile: file(),
      signal: controller.signal,
    });
    await vi.waitFor(() => expect(handedOver).toBe(true));
    controller.abort();
    finish();
    await expect(pending).resolves.toEqual({ data: 1 });
  });

  it('relays without a token as empty authorization and passes a 401 on', async () => {
    session.token = null;
    api.hub.uploadHandler = async (_bytes, headers) => {
      expect(headers.authorization).toBe('');
      return { status: 401, statusText: 'Unauthorized', headers: [], body: '' };
    };
    await expect(
      request('communicationAttachmentUpload', { multipartFile: file() }),
    ).rejects.toMatchObject({ status: 401, code: 'HTTP_401' });
  });

  it('sends an upload to any other endpoint as a multipart body through the host', async () => {
    api.on('POST', '/esports/v1/material-assets', () => ok({ data: { id: 9 } }));
    await request('/esports/v1/material-assets', {
      operationId: 'x',
      method: 'POST',
      multipartFile: file(),
    });
    const sent = api.seen[0]!;
    expect(sent.headers.get('content-type')).toMatch(/^multipart\/form-data; boundary=/);
    expect(sent.bodyText).toContain(
      'Content-Disposition: form-data; name="file"; filename="截图 1.png"\r\nContent-Type: image/png\r\n\r\nattachment-bytes\r\n',
    );
  });
});

describe('errors, renewal, session end and permission refresh', () => {
  it('renews the token once on a 401 and repeats with the new token', async () => {
    let calls = 0;
    api.on('GET', ORDERS, (req) =>
      req.headers.get('authorization') === 'Bearer tok-2'
        ? ok({ data: 'fresh' })
        : { status: 401, json: {} },
    );
    api.on('POST', '/admin/access-token', (req) => {
      calls += 1;
      expect(req.headers.has('authorization')).toBe(false);
      return ok({ data: { token: 'tok-2' } });
    });
    await expect(request('ordersList')).resolves.toEqual({ data: 'fresh' });
    expect(calls).toBe(1);
    expect(session.token).toBe('tok-2');
    expect(session.cleared).toEqual([]);
  });

  it('shares one renewal between requests that get a 401 at the same time', async () => {
    let renewals = 0;
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    api.on('GET', ORDERS, (req) =>
      req.headers.get('authorization') === 'Bearer tok-2'
        ? ok({ data: req.url.search })
        : { status: 401, json: {} },
    );
    api.on('POST', '/admin/access-token', async () => {
      renewals += 1;
      await gate;
      return ok({ data: { token: 'tok-2' } });
    });
    const a = request('ordersList', { query: { page: 1 } });
    const b = request('ordersList', { query: { page: 2 } });
    await vi.waitFor(() => expect(renewals).toBe(1));
    release();
    await expect(Promise.all([a, b])).resolves.toEqual([{ data: '?page=1' }, { data: '?page=2' }]);
    expect(renewals).toBe(1);
    // The next renewal after it settled is a new one.
    await renewAccessToken();
    expect(renewals).toBe(2);
  });

  it.each([
    ['a second 401 after renewal', {}, true, [true], 1],
    ['a failed renewal', {}, false, [true], 1],
    ['retryOnUnauthorized false', { retryOnUnauthorized: false }, true, [true], 0],
    ['auth false', { auth: false }, true, [], 0],
  ])('on %s: session end %j', async (_name, options, renewalWorks, cleared, renewals) => {
    let seenRenewals = 0;
    api.on('GET', ORDERS, () => ({ status: 401, json: { error: { code: 'UNAUTHORIZED' } } }));
    api.on('POST', '/admin/access-token', () => {
      seenRenewals += 1;
      return renewalWorks ? ok({ data: { token: 'tok-2' } }) : { status: 401, json: {} };
    });
    await expect(request('ordersList', options)).rejects.toMatchObject({
      status: 401,
      code: 'UNAUTHORIZED',
      message: '登录状态已失效，请重新登录',
    });
    expect(session.cleared).toEqual(cleared);
    expect(seenRenewals).toBe(renewals);
  });

  it('reports a renewal without a session as not renewed', async () => {
    session.token = null;
    api.on('POST', '/admin/access-token', () => ok({ data: { token: 'tok-2' } }));
    await expect(renewAccessToken()).resolves.toBe(false);
    api.on('POST', '/admin/access-token', () => ok({ data: {} }));
    session.token = 'tok-1';
    await expect(renewAccessToken()).resolves.toBe(false);
  });

  it.each([
    ['a signed-in request', {}, 'tok-1', 1],
    ['a request with auth false', { auth: false }, 'tok-1', 0],
    ['a request without a session', {}, null, 0],
  ])('asks for a permission refresh on a 403 to %s', async (_name, options, token, events) => {
    session.token = token;
    const heard = vi.fn();
    window.addEventListener(PERMISSIONS_REFRESH_EVENT, heard);
    api.on('GET', ORDERS, () => ({ status: 403, json: { error: { name: 'ForbiddenError' } } }));
    await expect(request('ordersList', options)).rejects.toMatchObject({
      status: 403,
      code: 'ForbiddenError',
      message: '当前账号没有操作权限',
    });
    window.removeEventListener(PERMISSIONS_REFRESH_EVENT, heard);
    expect(heard).toHaveBeenCalledTimes(events);
  });

  it('takes code, message, details, request id and Retry-After from an error reply', async () => {
    api.on('POST', ORDERS, () => ({
      status: 429,
      json: { error: { code: 'RATE_LIMITED', message: '操作太快', details: { limit: 5 } } },
      headers: [
        ['retry-after', '3'],
        ['x-request-id', ' req-h '],
      ],
    }));
    const error: unknown = await request(ORDERS, { operationId: 'x', method: 'POST' }).catch(
      (e: unknown) => e,
    );
    expect(error).toMatchObject({
      name: 'ApiError',
      status: 429,
      code: 'RATE_LIMITED',
      message: '操作太快',
      details: { limit: 5 },
      requestId: 'req-h',
      retryAfterMs: 3000,
    });
  });

  it('reads the error object of a failed export asked for as a blob', async () => {
    api.on('GET', ORDERS, () => ({
      status: 422,
      json: { error: { code: 'EXPORT_TOO_LARGE', message: '导出范围过大' } },
    }));
    await expect(request(ORDERS, { operationId: 'x', responseType: 'blob' })).rejects.toMatchObject(
      {
        code: 'EXPORT_TOO_LARGE',
        message: '导出范围过大',
      },
    );
  });

  it('gives status and headers with the body for exports', async () => {
    api.on('GET', '/esports/v1/audit-logs', () => ({
      status: 200,
      text: 'csv',
      headers: [['content-disposition', 'attachment; filename="audit.xlsx"']],
    }));
    const reply = await requestReply('auditLogsList', { responseType: 'text' });
    expect(reply.status).toBe(200);
    expect(reply.headers.get('content-disposition')).toBe('attachment; filename="audit.xlsx"');
    expect(reply.body).toBe('csv');
  });
});
