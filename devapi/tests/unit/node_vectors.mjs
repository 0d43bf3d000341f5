// Writes interop vectors made with Node's own crypto (an independent implementation of
// RSA-OAEP-256 and AES-256-GCM) for the C++ unit tests: `node node_vectors.mjs > node_vectors.json`.
import { generateKeyPairSync, publicEncrypt, createCipheriv, randomBytes, constants } from 'node:crypto';

const b64u = (buf) => Buffer.from(buf).toString('base64url');
const { privateKey, publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });

const aesKey = randomBytes(32);
const nonce = randomBytes(12);
const seal = (key, iv, aad, plain) => {
  const c = createCipheriv('aes-256-gcm', key, iv);
  c.setAAD(Buffer.from(aad, 'utf8'));
  return Buffer.concat([c.update(plain), c.final(), c.getAuthTag()]);
};

const context = {
  operationId: 'api_encryption_admin_patch_policy',
  method: 'PATCH',
  pathAndSearch: '/admin/api-encryption/v1/policies/admin_post_admin_login?x=1',
  timestamp: '1797400000000',
  requestId: '6f1c2d3e-4a5b-4c6d-8e7f-901234567890',
  authorization: 'Bearer abc',
  idempotencyKey: '0d6c4b8e-1f2a-4b3c-9d4e-5f6a7b8c9d0e',
};
const aad = (dir) =>
  ['kr-api-crypto-v1', context.operationId, context.method, context.pathAndSearch,
   context.timestamp, context.requestId, context.authorization, context.idempotencyKey, dir].join('\n');
const body = JSON.stringify({ encryptionRequired: true, expectedVersion: 1, reason: '季度安全加固' });
const wrapped = publicEncrypt(
  { key: publicKey, padding: constants.RSA_PKCS1_OAEP_PADDING, oaepHash: 'sha256' }, aesKey);

const vectors = {
  privateKeyPem: privateKey.export({ type: 'pkcs8', format: 'pem' }),
  publicKeySpkiBase64: publicKey.export({ type: 'spki', format: 'der' }).toString('base64'),
  aes: {
    key: b64u(aesKey), nonce: b64u(nonce), aad: 'kr-api-crypto-v1\nvector',
    plaintext: '{"金额":"12.30"}',
    sealed: b64u(seal(aesKey, nonce, 'kr-api-crypto-v1\nvector', Buffer.from('{"金额":"12.30"}'))),
  },
  sealedRequest: {
    context,
    headers: {
      'x-kr-crypto-version': '1',
      'x-kr-crypto-key-id': 'kid-vector',
      'x-kr-crypto-request-id': context.requestId,
      'x-kr-crypto-timestamp': context.timestamp,
      'x-kr-crypto-encrypted-key': b64u(wrapped),
      'x-kr-crypto-nonce': b64u(nonce),
      authorization: context.authorization,
      'idempotency-key': context.idempotencyKey,
    },
    body: JSON.stringify({ ciphertext: b64u(seal(aesKey, nonce, aad('request'), Buffer.from(body))) }),
    plainBody: body,
    emptyBodyTag: b64u(seal(aesKey, nonce, aad('request'), Buffer.alloc(0))),
  },
};
process.stdout.write(JSON.stringify(vectors, null, 1) + '\n');
