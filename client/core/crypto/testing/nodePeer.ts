// The server's half of the sealed exchange, written against Node's own crypto module so the
// console's WebCrypto code is checked against an independent implementation.
import {
  constants,
  createCipheriv,
  createDecipheriv,
  generateKeyPairSync,
  privateDecrypt,
  randomBytes,
  type KeyObject,
} from 'node:crypto';

export interface PeerExchange {
  operationId: string;
  method: string;
  pathAndSearch: string;
  timestamp: string;
  requestId: string;
  authorization: string;
  idempotencyKey: string;
}

export interface OpenedRequest {
  exchange: PeerExchange;
  aesKey: Buffer;
  /** Plaintext of the body, or null for a request sealed with the tag header only. */
  plaintext: string | null;
}

const b64url = (bytes: Buffer) => bytes.toString('base64url');
const fromB64 = (text: string) => Buffer.from(text.replace(/-/g, '+').replace(/_/g, '/'), 'base64');

function aad(exchange: PeerExchange, direction: 'request' | 'response', status?: number): Buffer {
  const lines = [
    'kr-api-crypto-v1',
    exchange.operationId,
    exchange.method,
    exchange.pathAndSearch,
    exchange.timestamp,
    exchange.requestId,
    exchange.authorization,
    exchange.idempotencyKey,
    direction,
  ];
  if (direction === 'response') lines.push(String(status));
  return Buffer.from(lines.join('\n'), 'utf8');
}

function header(headers: Headers | [string, string][], name: string): string {
  const value =
    headers instanceof Headers
      ? headers.get(name)
      : (headers.find(([n]) => n.toLowerCase() === name.toLowerCase())?.[1] ?? null);
  if (value === null) throw new Error(`missing ${name}`);
  return value;
}

function optionalHeader(headers: [string, string][], name: string): string {
  return headers.find(([n]) => n.toLowerCase() === name.toLowerCase())?.[1]?.trim() ?? '';
}

export class NodeCryptoPeer {
  readonly kid: string;
  private readonly privateKey: KeyObject;
  readonly publicKey: KeyObject;

  constructor(kid = 'kid-2026-12') {
    const pair = generateKeyPairSync('rsa', { modulusLength: 2048 });
    this.kid = kid;
    this.privateKey = pair.privateKey;
    this.publicKey = pair.publicKey;
  }

  spkiBase64(): string {
    return (this.publicKey.export({ type: 'spki', format: 'der' }) as Buffer).toString('base64');
  }

  spkiBase64Url(): string {
    return (this.publicKey.export({ type: 'spki', format: 'der' }) as Buffer).toString('base64url');
  }

  spkiPem(): string {
    return this.publicKey.export({ type: 'spki', format: 'pem' }) as string;
  }

  /** Opens a sealed request as the server would; throws when anything fails to verify. */
  openRequest(request: {
    method: string;
    url: string;
    headers: [string, string][];
    body?: Uint8Array | string;
    operationId: string;
  }): OpenedRequest {
    const url = new URL(request.url);
    if (header(request.headers, 'X-KR-Crypto-Version') !== '1') throw new Error('version');
    if (header(request.headers, 'X-KR-Crypto-Key-Id') !== this.kid) throw new Error('kid');
    const aesKey = privateDecrypt(
      { key: this.privateKey, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha256' },
      fromB64(header(request.headers, 'X-KR-Crypto-Encrypted-Key')),
    );
    const nonce = fromB64(header(request.headers, 'X-KR-Crypto-Nonce'));
    const exchange: PeerExchange = {
      operationId: request.operationId,
      method: request.method.toUpperCase(),
      pathAndSearch: url.pathname + url.search,
      timestamp: header(request.headers, 'X-KR-Crypto-Timestamp'),
      requestId: header(request.headers, 'X-KR-Crypto-Request-Id'),
      authorization: optionalHeader(request.headers, 'Authorization'),
      idempotencyKey: optionalHeader(request.headers, 'Idempotency-Key'),
    };
    const decipher = createDecipheriv('aes-256-gcm', aesKey, nonce);
    decipher.setAAD(aad(exchange, 'request'));
    if (request.body === undefined) {
      decipher.setAuthTag(fromB64(header(request.headers, 'X-KR-Crypto-Request-Tag')));
      decipher.final();
      return { exchange, aesKey, plaintext: null };
    }
    const text =
      typeof request.body === 'string' ? request.body : Buffer.from(request.body).toString('utf8');
    const sealed = fromB64((JSON.parse(text) as { ciphertext: string }).ciphertext);
    decipher.setAuthTag(sealed.subarray(sealed.length - 16));
    const plain = Buffer.concat([
      decipher.update(sealed.subarray(0, sealed.length - 16)),
      decipher.final(),
    ]);
    return { exchange, aesKey, plaintext: plain.toString('utf8') };
  }

  /** Seals a reply for an opened request; `tamper` lets a test break one part of it. */
  sealReply(
    opened: OpenedRequest,
    reply: {
      status: number;
      body: string | Uint8Array;
      contentType?: string;
      contentDisposition?: string;
      extraHeaders?: [string, string][];
    },
    tamper: { requestId?: string; nonce?: Buffer; container?: string } = {},
  ): { status: number; statusText: string; headers: [string, string][]; body: Uint8Array } {
    const nonce = tamper.nonce ?? randomBytes(12);
    const container = JSON.stringify({
      body: Buffer.from(reply.body).toString('base64'),
      ...(reply.contentType !== undefined ? { contentType: reply.contentType } : {}),
      ...(reply.contentDisposition !== undefined
        ? { contentDisposition: reply.contentDisposition }
        : {}),
    });
    const cipher = createCipheriv(
      'aes-256-gcm',
      opened.aesKey,
      nonce.length === 12 ? nonce : randomBytes(12),
    );
    cipher.setAAD(aad(opened.exchange, 'response', reply.status));
    const sealed = Buffer.concat([
      cipher.update(tamper.container ?? container, 'utf8'),
      cipher.final(),
      cipher.getAuthTag(),
    ]);
    return {
      status: reply.status,
      statusText: '',
      headers: [
        ['content-type', 'application/json; charset=utf-8'],
        ['x-kr-crypto-version', '1'],
        ['x-kr-crypto-request-id', tamper.requestId ?? opened.exchange.requestId],
        ['x-kr-crypto-nonce', b64url(nonce)],
        ...(reply.extraHeaders ?? []),
      ],
      body: new TextEncoder().encode(JSON.stringify({ ciphertext: b64url(sealed) })),
    };
  }
}
