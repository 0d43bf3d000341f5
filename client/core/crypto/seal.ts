// Sealing a request and opening its reply: AES-256-GCM with a fresh key per exchange, the key
// wrapped with the server's RSA-OAEP (SHA-256) public key, every header bound into the AAD.
import { ApiError } from '@/core/api/errors';
import type { HttpReply } from '@/core/api/transport';
import { serverNow } from '@/core/time/clock';
import { decodeBase64Lenient, encodeBase64Url } from './base64';
import type { EncryptionBootstrap } from './bootstrap';
import { importServerKey } from './keys';
import { PROTOCOL_VERSION } from './protocol';

export const CRYPTO_HEADERS = {
  version: 'X-KR-Crypto-Version',
  keyId: 'X-KR-Crypto-Key-Id',
  requestId: 'X-KR-Crypto-Request-Id',
  timestamp: 'X-KR-Crypto-Timestamp',
  encryptedKey: 'X-KR-Crypto-Encrypted-Key',
  nonce: 'X-KR-Crypto-Nonce',
  requestTag: 'X-KR-Crypto-Request-Tag',
} as const;

export const AAD_PREFIX = 'kr-api-crypto-v1';
const NONCE_BYTES = 12;
const KEY_BYTES = 32;
const TAG_BITS = 128;

/** Everything both sides bind into one exchange. */
export interface CryptoContext {
  key: CryptoKey;
  operationId: string;
  method: string;
  /** Path plus "?" and query exactly as sent; the path alone without a query. */
  pathAndSearch: string;
  timestamp: string;
  requestId: string;
  authorization: string;
  idempotencyKey: string;
}

export type AadContext = Omit<CryptoContext, 'key'>;

export function additionalData(
  context: AadContext,
  direction: 'request' | 'response',
  status?: number,
): Uint8Array<ArrayBuffer> {
  const lines = [
    AAD_PREFIX,
    context.operationId,
    context.method,
    context.pathAndSearch,
    context.timestamp,
    context.requestId,
    context.authorization,
    context.idempotencyKey,
    direction,
  ];
  if (direction === 'response') lines.push(String(status));
  return new TextEncoder().encode(lines.join('\n'));
}

function invalid(message: string): ApiError {
  return new ApiError({ status: 0, code: 'API_ENCRYPTION_INVALID', message });
}

export const UPLOAD_NOT_SEALABLE = () => invalid('加密协议 v1 不支持附件上传');

export interface SealedRequest {
  headers: Headers;
  body: string | undefined;
  context: CryptoContext;
}

/**
 * Seals one request. `body` is what the pipeline would send: absent, or JSON text; anything
 * else is refused. Returns fresh headers (the caller's are not changed).
 */
export async function sealRequest(
  bootstrap: EncryptionBootstrap,
  body: unknown,
  headers: Headers,
  method: string,
  operationId: string,
  pathAndSearch: string,
): Promise<SealedRequest> {
  if (body !== undefined && body !== null) {
    if (typeof body !== 'string') throw invalid('加密协议 v1 只支持 JSON 请求正文');
    try {
      JSON.parse(body);
    } catch {
      throw invalid('加密协议 v1 只支持 JSON 请求正文');
    }
  }
  try {
    const publicKey = await importServerKey(bootstrap.kid, bootstrap.publicKeySpki);
    const nonce = crypto.getRandomValues(new Uint8Array(NONCE_BYTES));
    const rawKey = crypto.getRandomValues(new Uint8Array(KEY_BYTES));
    let key: CryptoKey;
    let wrappedKey: ArrayBuffer;
    try {
      key = await crypto.subtle.importKey('raw', rawKey, { name: 'AES-GCM' }, false, [
        'encrypt',
        'decrypt',
      ]);
      wrappedKey = await crypto.subtle.encrypt({ name: 'RSA-OAEP' }, publicKey, rawKey);
    } finally {
      rawKey.fill(0);
    }
    const context: CryptoContext = {
      key,
      operationId,
      method: method.toUpperCase(),
      pathAndSearch,
      timestamp: String(Math.floor(serverNow())),
      requestId: crypto.randomUUID(),
      authorization: headers.get('authorization')?.trim() ?? '',
      idempotencyKey: headers.get('idempotency-key')?.trim() ?? '',
    };
    const sealed = new Headers(headers);
    sealed.delete(CRYPTO_HEADERS.requestTag);
    sealed.set(CRYPTO_HEADERS.version, PROTOCOL_VERSION);
    sealed.set(CRYPTO_HEADERS.keyId, bootstrap.kid);
    sealed.set(CRYPTO_HEADERS.requestId, context.requestId);
    sealed.set(CRYPTO_HEADERS.timestamp, context.timestamp);
    sealed.set(CRYPTO_HEADERS.encryptedKey, encodeBase64Url(new Uint8Array(wrappedKey)));
    sealed.set(CRYPTO_HEADERS.nonce, encodeBase64Url(nonce));
    const plaintext = typeof body === 'string' ? new TextEncoder().encode(body) : new Uint8Array(0);
    const output = new Uint8Array(
      await crypto.subtle.encrypt(
        {
          name: 'AES-GCM',
          iv: nonce,
          additionalData: additionalData(context, 'request'),
          tagLength: TAG_BITS,
        },
        key,
        plaintext,
      ),
    );
    if (typeof body !== 'string') {
      sealed.set(CRYPTO_HEADERS.requestTag, encodeBase64Url(output));
      return { headers: sealed, body: undefined, context };
    }
    sealed.set('Content-Type', 'application/json');
    return {
      headers: sealed,
      body: JSON.stringify({ ciphertext: encodeBase64Url(output) }),
      context,
    };
  } catch (error) {
    if (error instanceof ApiError) throw error;
    throw new ApiError({
      status: 0,
      code: 'API_ENCRYPTION_UNAVAILABLE',
      message: '无法建立 API 加密会话',
    });
  }
}

const STRIPPED_REPLY_HEADERS = [
  'content-length',
  'content-type',
  'content-disposition',
  CRYPTO_HEADERS.version,
  CRYPTO_HEADERS.keyId,
  CRYPTO_HEADERS.requestId,
  CRYPTO_HEADERS.nonce,
];

/**
 * Verifies and opens the reply to a sealed request. A reply the server did not seal passes
 * through only when it is an error or a 204, so it is read as a plain failure.
 */
export async function openReply(reply: HttpReply, context: CryptoContext): Promise<HttpReply> {
  const version = reply.headers.get(CRYPTO_HEADERS.version);
  if (version === null) {
    const success = reply.status >= 200 && reply.status <= 299;
    if (success && reply.status !== 204) throw invalid('服务端未返回加密响应');
    return reply;
  }
  const requestId = reply.headers.get(CRYPTO_HEADERS.requestId);
  if (requestId === null) throw invalid(`加密响应缺少 ${CRYPTO_HEADERS.requestId}`);
  const nonceText = reply.headers.get(CRYPTO_HEADERS.nonce);
  if (nonceText === null) throw invalid(`加密响应缺少 ${CRYPTO_HEADERS.nonce}`);
  let nonce: Uint8Array<ArrayBuffer> | null = null;
  try {
    nonce = decodeBase64Lenient(nonceText);
  } catch {
    nonce = null;
  }
  if (
    version !== PROTOCOL_VERSION ||
    requestId !== context.requestId ||
    nonce === null ||
    nonce.length !== NONCE_BYTES
  ) {
    throw invalid('加密响应校验失败');
  }
  try {
    const text = new TextDecoder('utf-8', { fatal: true }).decode(reply.body ?? new Uint8Array());
    const envelope: unknown = text.trim() === '' ? null : JSON.parse(text);
    const ciphertext =
      typeof envelope === 'object' && envelope !== null && !Array.isArray(envelope)
        ? (envelope as Record<string, unknown>).ciphertext
        : undefined;
    if (typeof ciphertext !== 'string' || ciphertext.length === 0) {
      throw invalid('加密响应正文无效');
    }
    const plaintext = await crypto.subtle.decrypt(
      {
        name: 'AES-GCM',
        iv: nonce,
        additionalData: additionalData(context, 'response', reply.status),
        tagLength: TAG_BITS,
      },
      context.key,
      decodeBase64Lenient(ciphertext),
    );
    const container: unknown = JSON.parse(
      new TextDecoder('utf-8', { fatal: true }).decode(plaintext),
    );
    if (typeof container !== 'object' || container === null || Array.isArray(container)) {
      throw new Error('container is not an object');
    }
    const { body, contentType, contentDisposition } = container as Record<string, unknown>;
    if (typeof body !== 'string') throw new Error('container body is not text');
    const headers = new Headers(reply.headers);
    for (const name of STRIPPED_REPLY_HEADERS) headers.delete(name);
    if (typeof contentType === 'string') headers.set('Content-Type', contentType);
    if (typeof contentDisposition === 'string') {
      headers.set('Content-Disposition', contentDisposition);
    }
    return {
      status: reply.status,
      statusText: reply.statusText,
      headers,
      body: decodeBase64Lenient(body),
    };
  } catch (error) {
    if (error instanceof ApiError) throw error;
    throw invalid('加密响应无法解密');
  }
}
