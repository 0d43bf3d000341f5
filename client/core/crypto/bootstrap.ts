// The server's encryption bootstrap: its public key and the operations it wants sealed.
// Cached briefly per origin so a policy change reaches the console within seconds.
import { ApiError } from '@/core/api/errors';
import { Deadline, sendThroughHost, type HttpReply } from '@/core/api/transport';
import { apiOrigin } from '@/core/config';
import { monotonicNow, observeDateHeader } from '@/core/time/clock';
import { decodeBase64Lenient } from './base64';
import { forgetImportedKeys } from './keys';
import { PROTOCOL_ALGORITHM, PROTOCOL_VERSION } from './protocol';

export const BOOTSTRAP_PATH = '/admin/api-encryption/v1/bootstrap';
export const BOOTSTRAP_CACHE_MS = 5000;
export const BOOTSTRAP_TIMEOUT_MS = 10_000;

/** Sealed whatever the bootstrap lists: the policy change itself must never travel in clear. */
export const ALWAYS_ENCRYPTED_OPERATIONS: ReadonlySet<string> = new Set([
  'api_encryption_admin_patch_policy',
]);

export interface EncryptionBootstrap {
  version: string;
  algorithm: string;
  kid: string;
  publicKeySpki: string;
  requiredOperationIds: readonly string[];
}

const UNREADABLE = '无法读取接口加密配置';
const UNUSABLE = '服务端加密配置不可用';

function unavailable(status: number, message: string): ApiError {
  return new ApiError({ status, code: 'API_ENCRYPTION_UNAVAILABLE', message });
}

let cached: { origin: string; expiresAt: number; value: EncryptionBootstrap } | null = null;
let running: { origin: string; read: Promise<EncryptionBootstrap> } | null = null;
/** The bootstrap for the current origin; `force` first drops every cached value and key. */
export function loadBootstrap(force = false): Promise<EncryptionBootstrap> {
  if (force) {
    cached = null;
    running = null;
    forgetImportedKeys();
  }
  const origin = apiOrigin();
  if (cached && cached.origin === origin && monotonicNow() < cached.expiresAt) {
    return Promise.resolve(cached.value);
  }
  if (running && running.origin === origin) return running.read;
  const read = readBootstrap(origin).then(
    (value) => {
      if (running?.read === read) running = null;
      if (apiOrigin() === origin) {
        cached = { origin, expiresAt: monotonicNow() + BOOTSTRAP_CACHE_MS, value };
      }
      return value;
    },
    (error: unknown) => {
      if (running?.read === read) running = null;
      throw error;
    },
  );
  running = { origin, read };
  return read;
}

export function requiresEncryption(bootstrap: EncryptionBootstrap, operationId: string): boolean {
  return bootstrap.requiredOperationIds.includes(operationId);
}

/** Forget everything (tests, and a window that starts over). */
export function resetBootstrapCache(): void {
  cached = null;
  running = null;
  forgetImportedKeys();
}

async function readBootstrap(origin: string): Promise<EncryptionBootstrap> {
  const deadline = new Deadline(undefined, BOOTSTRAP_TIMEOUT_MS);
  let reply: HttpReply;
  let text: string;
  try {
    reply = await sendThroughHost(
      {
        method: 'GET',
        url: origin + BOOTSTRAP_PATH,
        headers: new Headers({ Accept: 'application/json' }),
      },
      deadline,
    );
    observeDateHeader(reply.headers.get('date'));
    if (reply.status < 200 || reply.status > 299) throw unavailable(reply.status, UNREADABLE);
    text = new TextDecoder('utf-8', { fatal: true }).decode(reply.body ?? new Uint8Array());
  } catch (error) {
    throw error instanceof ApiError ? error : unavailable(0, UNREADABLE);
  } finally {
    deadline.dispose();
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw unavailable(0, UNREADABLE);
  }
  const value = validateBootstrap(parsed);
  if (!value) throw unavailable(0, UNUSABLE);
  return value;
}

function objectOf(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/** The bootstrap when every field follows the protocol, else null. */
export function validateBootstrap(body: unknown): EncryptionBootstrap | null {
  const outer = objectOf(body);
  const candidate = objectOf(outer?.data) ?? outer;
  if (!candidate) return null;
  const { version, algorithm, kid, publicKeySpki, requiredOperationIds } = candidate;
  if (version !== PROTOCOL_VERSION || algorithm !== PROTOCOL_ALGORITHM) return null;
  if (typeof kid !== 'string' || kid.length === 0) return null;
  if (typeof publicKeySpki !== 'string' || publicKeySpki.trim().length === 0) return null;
  try {
    if (decodeBase64Lenient(publicKeySpki).length === 0) return null;
  } catch {
    return null;
  }
  if (!Array.isArray(requiredOperationIds)) return null;
  if (!requiredOperationIds.every((id): id is string => typeof id === 'string')) return null;
  return {
    version,
    algorithm,
    kid,
    publicKeySpki,
    requiredOperationIds: [...requiredOperationIds],
  };
}
