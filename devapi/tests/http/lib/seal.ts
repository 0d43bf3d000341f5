// The client side of the payload encryption, written against Node's WebCrypto on its own,
// so that the server is checked by an implementation it does not share code with.
import { randomUUID, webcrypto } from 'node:crypto';

const subtle = webcrypto.subtle;
const b64u = (bytes: ArrayBuffer | Uint8Array) =>
  Buffer.from(bytes as Uint8Array).toString('base64url');

export interface Bootstrap {
  kid: string;
  publicKeySpki: string;
  requiredOperationIds: string[];
}

export interface SealedRequest {
  headers: Record<string, string>;
  body?: string;
  open(status: number, headers: Headers, text: string): Promise<string>;
}

export interface SealInput {
  bootstrap: Bootstrap;
  operationId: string;
  method: string;
  pathAndSearch: string;
  body?: unknown;
  authorization?: string;
  idempotencyKey?: string;
  timestamp?: number;
  requestId?: string;
}

export async function sealRequest(input: SealInput): Promise<SealedRequest> {
  const publicKey = await subtle.importKey(
    'spki',
    Buffer.from(input.bootstrap.publicKeySpki, 'base64'),
    { name: 'RSA-OAEP', hash: 'SHA-256' },
    false,
    ['encrypt'],
  );
  const raw = webcrypto.getRandomValues(new Uint8Array(32));
  const nonce = webcrypto.getRandomValues(new Uint8Array(12));
  const aesKey = await subtle.importKey('raw', raw, 'AES-GCM', false, ['encrypt', 'decrypt']);
  const wrapped = await subtle.encrypt({ name: 'RSA-OAEP' }, publicKey, raw);
  const requestId = input.requestId ?? randomUUID();
  const timestamp = String(input.timestamp ?? Date.now());
  const lines = (direction: string, status?: number) =>
    [
      'kr-api-crypto-v1',
      input.operationId,
      input.method,
      input.pathAndSearch,
      timestamp,
      requestId,
      input.authorization ?? '',
      input.idempotencyKey ?? '',
      direction,
      ...(status === undefined ? [] : [String(status)]),
    ].join('\n');
  const headers: Record<string, string> = {
    'X-KR-Crypto-Version': '1',
    'X-KR-Crypto-Key-Id': input.bootstrap.kid,
    'X-KR-Crypto-Request-Id': requestId,
    'X-KR-Crypto-Timestamp': timestamp,
    'X-KR-Crypto-Encrypted-Key': b64u(wrapped),
    'X-KR-Crypto-Nonce': b64u(nonce),
  };
  const plain =
    input.body === undefined ? new Uint8Array() : Buffer.from(JSON.stringify(input.body));
  const sealed = await subtle.encrypt(
    { name: 'AES-GCM', iv: nonce, additionalData: Buffer.from(lines('request')) },
    aesKey,
    plain,
  );
  let body: string | undefined;
  if (input.body === undefined) {
    headers['X-KR-Crypto-Request-Tag'] = b64u(sealed);
  } else {
    body = JSON.stringify({ ciphertext: b64u(sealed) });
    headers['Content-Type'] = 'application/json';
  }
  const open = async (status: number, replyHeaders: Headers, text: string) => {
    if (replyHeaders.get('x-kr-crypto-request-id') !== requestId) {
      throw new Error('reply request id differs');
    }
    const replyNonce = Buffer.from(replyHeaders.get('x-kr-crypto-nonce') ?? '', 'base64url');
    const ciphertext = Buffer.from(JSON.parse(text).ciphertext as string, 'base64url');
    const opened = await subtle.decrypt(
      { name: 'AES-GCM', iv: replyNonce, additionalData: Buffer.from(lines('response', status)) },
      aesKey,
      ciphertext,
    );
    const container = JSON.parse(Buffer.from(opened).toString('utf8')) as { body: string };
    return Buffer.from(container.body, 'base64url').toString('utf8');
  };
  return { headers, body, open };
}
