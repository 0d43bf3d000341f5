import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { HttpReply } from '@/core/api/transport';
import { headersFromPairs } from '@/core/api/transport';
import { resetServerClock, setClockSource } from '@/core/time/clock';
import { decodeBase64Lenient, encodeBase64Url } from './base64';
import { validateBootstrap, type EncryptionBootstrap } from './bootstrap';
import { additionalData, openReply, sealRequest } from './seal';
import { NodeCryptoPeer } from './testing/nodePeer';

let peer: NodeCryptoPeer;
let bootstrap: EncryptionBootstrap;

beforeAll(() => {
  peer = new NodeCryptoPeer();
  bootstrap = {
    version: '1',
    algorithm: 'RSA-OAEP-256+A256GCM',
    kid: peer.kid,
    publicKeySpki: peer.spkiPem(),
    requiredOperationIds: [],
  };
});

afterEach(() => {
  setClockSource(null);
  resetServerClock();
});

const URL_BASE = 'http://127.0.0.1:10337';

async function sealFor(
  method: string,
  pathAndSearch: string,
  body: string | undefined,
  headers: Record<string, string> = {},
) {
  const sealed = await sealRequest(
    bootstrap,
    body,
    new Headers(headers),
    method,
    'finance_op',
    pathAndSearch,
  );
  const opened = peer.openRequest({
    method,
    url: URL_BASE + pathAndSearch,
    headers: [...sealed.headers.entries()],
    ...(sealed.body !== undefined ? { body: sealed.body } : {}),
    operationId: 'finance_op',
  });
  return { sealed, opened };
}

function asReply(raw: ReturnType<NodeCryptoPeer['sealReply']>): HttpReply {
  return {
    status: raw.status,
    statusText: raw.statusText,
    headers: headersFromPairs(raw.headers),
    body: raw.body,
  };
}

describe('sealing, opened by the Node peer', () => {
  it('seals a JSON body with all six headers and the server reads it back', async () => {
    setClockSource({ wallNow: () => 1_765_000_000_123.9, monotonicNow: () => 0 });
    const body = JSON.stringify({ reason: '核对完成，批准提现', amountMinor: '12345' });
    const { sealed, opened } = await sealFor('post', '/admin/payment-center/v1/w/1?x=1', body, {
      Authorization: '  Bearer tok  ',
      'Idempotency-Key': 'idem-1',
      'X-KR-Crypto-Request-Tag': 'caller-set',
    });
    expect(opened.plaintext).toBe(body);
    expect(sealed.headers.get('x-kr-crypto-request-tag')).toBeNull();
    expect(sealed.headers.get('content-type')).toBe('application/json');
    expect(sealed.headers.get('x-kr-crypto-timestamp')).toBe('1765000000123');
    expect(sealed.headers.get('x-kr-crypto-key-id')).toBe(peer.kid);
    expect(decodeBase64Lenient(sealed.headers.get('x-kr-crypto-nonce') ?? '')).toHaveLength(12);
    expect(opened.exchange).toMatchObject({
      method: 'POST',
      authorization: 'Bearer tok',
      idempotencyKey: 'idem-1',
      pathAndSearch: '/admin/payment-center/v1/w/1?x=1',
    });
    expect(opened.aesKey).toHaveLength(32);
    expect(Object.keys(JSON.parse(sealed.body ?? '{}') as object)).toEqual(['ciphertext']);
  });

  it('seals a bodiless DELETE with the request tag and an empty idempotency line', async () => {
    const { sealed, opened } = await sealFor('DELETE', '/admin/x/1', undefined);
    expect(sealed.body).toBeUndefined();
    expect(decodeBase64Lenient(sealed.headers.get('x-kr-crypto-request-tag') ?? '')).toHaveLength(
      16,
    );
    expect(opened.plaintext).toBeNull();
    expect(opened.exchange.idempotencyKey).toBe('');
    expect(opened.exchange.authorization).toBe('');
  });

  it('uses a fresh key, nonce and request id for every request', async () => {
    const a = await sealFor('POST', '/a', '{}');
    const b = await sealFor('POST', '/a', '{}');
    expect(a.opened.aesKey.equals(b.opened.aesKey)).toBe(false);
    expect(a.sealed.headers.get('x-kr-crypto-nonce')).not.toBe(
      b.sealed.headers.get('x-kr-crypto-nonce'),
    );
    expect(a.sealed.context.requestId).not.toBe(b.sealed.context.requestId);
  });

  it.each([
    ['bytes', new Uint8Array([1, 2])],
    ['text that is not JSON', 'amount=1'],
    ['a form', new FormData()],
  ])('refuses %s as the body', async (_name, body) => {
    await expect(
      sealRequest(bootstrap, body, new Headers(), 'POST', 'op', '/a'),
    ).rejects.toMatchObject({
      status: 0,
      code: 'API_ENCRYPTION_INVALID',
      message: '加密协议 v1 只支持 JSON 请求正文',
    });
  });

  it('reports a key it cannot import as an unusable session', async () => {
    const broken = { ...bootstrap, kid: 'other', publicKeySpki: 'AAAA' };
    await expect(
      sealRequest(broken, '{}', new Headers(), 'POST', 'op', '/a'),
    ).rejects.toMatchObject({
      code: 'API_ENCRYPTION_UNAVAILABLE',
      message: '无法建立 API 加密会话',
    });
  });

  it('builds the additional data as nine lines for a request and ten for a reply', () => {
    const context = {
      operationId: 'op',
      method: 'GET',
      pathAndSearch: '/p?a=1&a=2',
      timestamp: '5',
      requestId: 'rid',
      authorization: '',
      idempotencyKey: '',
    };
    const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
    expect(text(additionalData(context, 'request'))).toBe(
      'kr-api-crypto-v1\nop\nGET\n/p?a=1&a=2\n5\nrid\n\n\nrequest',
    );
    expect(text(additionalData(context, 'response', 201))).toBe(
      'kr-api-crypto-v1\nop\nGET\n/p?a=1&a=2\n5\nrid\n\n\nresponse\n201',
    );
  });
});

describe('opening replies sealed by the Node peer', () => {
  async function exchange() {
    const { sealed, opened } = await sealFor('POST', '/admin/w?page=1', '{"a":1}');
    return { context: sealed.context, opened };
  }

  it('opens a reply, replacing content headers from the container', async () => {
    const { context, opened } = await exchange();
    const raw = peer.sealReply(opened, {
      status: 200,
      body: '{"data":{"ok":true}}',
      contentType: 'application/json',
      contentDisposition: 'attachment; filename="a.xlsx"',
      extraHeaders: [
        ['x-request-id', 'req-9'],
        ['content-length', '999'],
        ['x-kr-crypto-key-id', peer.kid],
      ],
    });
    const reply = await openReply(asReply(raw), context);
    expect(new TextDecoder().decode(reply.body ?? new Uint8Array())).toBe('{"data":{"ok":true}}');
    expect(reply.status).toBe(200);
    expect(reply.headers.get('content-type')).toBe('application/json');
    expect(reply.headers.get('content-disposition')).toBe('attachment; filename="a.xlsx"');
    expect(reply.headers.get('x-request-id')).toBe('req-9');
    for (const gone of [
      'content-length',
      'x-kr-crypto-version',
      'x-kr-crypto-key-id',
      'x-kr-crypto-request-id',
      'x-kr-crypto-nonce',
    ]) {
      expect(reply.headers.has(gone)).toBe(false);
    }
  });

  it('opens a sealed error reply with its status in the additional data', async () => {
    const { context, opened } = await exchange();
    const raw = peer.sealReply(opened, { status: 409, body: '{"error":{"code":"X"}}' });
    const reply = await openReply(asReply(raw), context);
    expect(reply.status).toBe(409);
    expect(reply.headers.has('content-type')).toBe(false);
  });

  it.each([
    [
      'a plain 2xx reply',
      (r: HttpReply) => ({ ...r, headers: new Headers({ 'content-type': 'application/json' }) }),
      '服务端未返回加密响应',
    ],
    [
      'no request id header',
      (r: HttpReply) => withoutHeader(r, 'x-kr-crypto-request-id'),
      '加密响应缺少 X-KR-Crypto-Request-Id',
    ],
    [
      'no nonce header',
      (r: HttpReply) => withoutHeader(r, 'x-kr-crypto-nonce'),
      '加密响应缺少 X-KR-Crypto-Nonce',
    ],
    ['version 2', (r: HttpReply) => withHeader(r, 'x-kr-crypto-version', '2'), '加密响应校验失败'],
    [
      'another request id',
      (r: HttpReply) => withHeader(r, 'x-kr-crypto-request-id', crypto.randomUUID()),
      '加密响应校验失败',
    ],
    [
      'an 8-byte nonce',
      (r: HttpReply) => withHeader(r, 'x-kr-crypto-nonce', encodeBase64Url(new Uint8Array(8))),
      '加密响应校验失败',
    ],
    [
      'no ciphertext',
      (r: HttpReply) => ({ ...r, body: new TextEncoder().encode('{"ciphertext":""}') }),
      '加密响应正文无效',
    ],
    ['an empty body', (r: HttpReply) => ({ ...r, body: new Uint8Array() }), '加密响应正文无效'],
    [
      'a ciphertext that was altered',
      (r: HttpReply) => {
        const text = new TextDecoder().decode(r.body ?? new Uint8Array());
        const { ciphertext } = JSON.parse(text) as { ciphertext: string };
        const flipped = (ciphertext[0] === 'A' ? 'B' : 'A') + ciphertext.slice(1);
        return { ...r, body: new TextEncoder().encode(JSON.stringify({ ciphertext: flipped })) };
      },
      '加密响应无法解密',
    ],
    ['a different status', (r: HttpReply) => ({ ...r, status: 201 }), '加密响应无法解密'],
  ])('refuses %s', async (_name, breakIt, message) => {
    const { context, opened } = await exchange();
    const reply = breakIt(asReply(peer.sealReply(opened, { status: 200, body: '{}' })));
    await expect(openReply(reply, context)).rejects.toMatchObject({
      name: 'ApiError',
      status: 0,
      code: 'API_ENCRYPTION_INVALID',
      message,
    });
  });

  it.each([
    ['a container that is not JSON', 'body=1'],
    ['a container that is a list', '[]'],
    ['a container whose body is not text', '{"body":5}'],
  ])('refuses %s', async (_name, container) => {
    const { context, opened } = await exchange();
    const raw = peer.sealReply(opened, { status: 200, body: '' }, { container });
    await expect(openReply(asReply(raw), context)).rejects.toMatchObject({
      code: 'API_ENCRYPTION_INVALID',
      message: '加密响应无法解密',
    });
  });

  it.each([
    [401, '{"error":{"code":"UNAUTHORIZED"}}'],
    [204, ''],
  ])('passes an unsealed %i reply on as a plain reply', async (status, text) => {
    const { context } = await exchange();
    const plain: HttpReply = {
      status,
      statusText: '',
      headers: new Headers({ 'content-type': 'application/json' }),
      body: status === 204 ? null : new TextEncoder().encode(text),
    };
    await expect(openReply(plain, context)).resolves.toBe(plain);
  });
});

function withoutHeader(reply: HttpReply, name: string): HttpReply {
  const headers = new Headers(reply.headers);
  headers.delete(name);
  return { ...reply, headers };
}

function withHeader(reply: HttpReply, name: string, value: string): HttpReply {
  const headers = new Headers(reply.headers);
  headers.set(name, value);
  return { ...reply, headers };
}

describe('bootstrap field rules', () => {
  const valid = {
    version: '1',
    algorithm: 'RSA-OAEP-256+A256GCM',
    kid: 'k1',
    publicKeySpki: 'MIIBIjAN',
    requiredOperationIds: ['a'],
  };
  it.each([
    ['the whole body', valid, true],
    ['its data object', { data: valid }, true],
    ['base64url key text', { ...valid, publicKeySpki: 'MIIB-_An' }, true],
    [
      'PEM armour',
      {
        ...valid,
        publicKeySpki: '-----BEGIN PUBLIC KEY-----\nMIIB\nIjAN\n-----END PUBLIC KEY-----\n',
      },
      true,
    ],
    ['version "2"', { ...valid, version: '2' }, false],
    ['version 1 as a number', { ...valid, version: 1 }, false],
    ['another algorithm', { ...valid, algorithm: 'RSA-OAEP+A128GCM' }, false],
    ['an empty kid', { ...valid, kid: '' }, false],
    ['an empty key', { ...valid, publicKeySpki: '  ' }, false],
    ['a key that is not base64', { ...valid, publicKeySpki: 'not*base64' }, false],
    ['no operation list', { ...valid, requiredOperationIds: undefined }, false],
    ['a non-text operation id', { ...valid, requiredOperationIds: [1] }, false],
    ['no object', 'text', false],
  ])('%s', (_name, body, ok) => {
    expect(validateBootstrap(body) !== null).toBe(ok);
  });
});
