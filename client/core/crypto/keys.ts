// Imported server public keys, by key id and key text: one import per key, shared by all requests.
import { decodeBase64Lenient } from './base64';

const imported = new Map<string, Promise<CryptoKey>>();

export function importServerKey(kid: string, publicKeySpki: string): Promise<CryptoKey> {
  const cacheKey = `${kid}:${publicKeySpki}`;
  let key = imported.get(cacheKey);
  if (!key) {
    key = crypto.subtle.importKey(
      'spki',
      decodeBase64Lenient(publicKeySpki),
      { name: 'RSA-OAEP', hash: 'SHA-256' },
      false,
      ['encrypt'],
    );
    // A failed import is not kept: the next request tries again.
    key.catch(() => {
      if (imported.get(cacheKey) === key) imported.delete(cacheKey);
    });
    imported.set(cacheKey, key);
  }
  return key;
}

export function forgetImportedKeys(): void {
  imported.clear();
}
