/**
 * The one way the console talks to the Admin API.
 *
 *   // by catalogue key: method, path template and operationId come from the catalogue
 *   const envelope = await request<{ data: Order }>('orderDetail', { params: { orderId }, signal });
 *   await request('orderAssign', { params: { orderId }, body, idempotencyKey: key });
 *   const page = await requestPage<Order>('orderList', { query: { page: 1, pageSize: 20 } });
 *   const reply = await requestReply('orderExport', { responseType: 'blob', timeout: 60_000 });
 *
 * `request` returns the parsed reply body (for JSON the whole envelope: `data`, `meta`,
 * `requestId`); `requestReply` also gives status and headers (exports read
 * Content-Disposition). Every failure is an `ApiError`. `request(path, options)` with a
 * site-absolute path and an explicit `operationId` (and `method`) is the same call for callers
 * that resolve the catalogue themselves.
 *
 * Per attempt: `Accept`, `Idempotency-Key` when given, the session's bearer token (replacing
 * a caller's `Authorization`) unless `auth` is false; sealing when the encryption bootstrap
 * asks for it; one time limit (default 15000 ms) over sending, reading, opening and parsing.
 * Per request: one forced-encryption retry on the server's key/expiry codes, and one token
 * renewal plus repeat on a 401; a 401 that stands ends the session, a 403 asks for the
 * permission codes to be read again.
 */
import { apiOrigin } from '@/core/config';
import { getHost } from '@/core/host';
import {
  ALWAYS_ENCRYPTED_OPERATIONS,
  loadBootstrap,
  requiresEncryption,
} from '@/core/crypto/bootstrap';
import {
  openReply,
  sealRequest,
  UPLOAD_NOT_SEALABLE,
  type CryptoContext,
} from '@/core/crypto/seal';
import { localNow, observeDateHeader } from '@/core/time/clock';
import {
  buildOperationPath,
  isOperationKey,
  operation,
  type OperationKey,
  type PathParameters,
} from './catalogue';
import { ApiError, clientError, errorFromReply } from './errors';
import { readBlobBytes } from './blobBytes';
import { encodeMultipart } from './multipart';
import { toPagedResult, type PagedResult } from './paged';
import {
  currentToken,
  endSessionAsExpired,
  requestPermissionRefresh,
  storeRenewedToken,
} from './session';
import {
  Deadline,
  DeadlineStop,
  hasNoBody,
  headersFromPairs,
  sendThroughHost,
  type HttpReply,
} from './transport';

export type QueryValue = string | number | boolean | null | undefined;
export type QueryParams = Readonly<Record<string, QueryValue | readonly QueryValue[]>>;
export type ResponseType = 'auto' | 'json' | 'text' | 'blob' | 'arrayBuffer';

export interface ApiRequestOptions {
  /** Upper-cased; default "GET". */
  method?: string;
  operationId: string;
  query?: QueryParams;
  /** JSON value, FormData, bytes (ArrayBuffer, typed array, Blob) or text. */
  body?: unknown;
  headers?: HeadersInit;
  /** false: the session token is not sent, and a 401 never ends the session. Default true. */
  auth?: boolean;
  /** Both ask the encryption bootstrap whether this operation must be sealed. */
  encryption?: 'auto' | 'required';
  idempotencyKey?: string;
  /** Upload this file (POST, no body); the attachment endpoint goes through the host relay. */
  multipartFile?: File;
  responseType?: ResponseType;
  /** false: no token renewal on a 401. Default true. */
  retryOnUnauthorized?: boolean;
  signal?: AbortSignal;
  /** Limit of one attempt in milliseconds; default 15000. */
  timeout?: number;
}

/** Options of a call by catalogue key; `params` fill the path template's "{name}" segments. */
export type OperationRequestOptions = Omit<ApiRequestOptions, 'method' | 'operationId'> & {
  params?: PathParameters;
};

export interface ApiReply<T = unknown> {
  status: number;
  statusText: string;
  headers: Headers;
  body: T;
}

export const DEFAULT_TIMEOUT_MS = 15_000;
/** The one upload target the host's relay accepts. */
export const ATTACHMENT_UPLOAD_PATH = operation('communicationAttachmentUpload').path;

const ENCRYPTION_RETRY_CODES = new Set([
  'API_ENCRYPTION_EXPIRED',
  'API_ENCRYPTION_KEY_ID_INVALID',
  'API_ENCRYPTION_REQUIRED',
]);

const isSuccess = (status: number) => status >= 200 && status <= 299;

/** A random version-4 UUID; one per submission, reused when that submission is retried. */
export function newIdempotencyKey(): string {
  return crypto.randomUUID();
}

function resolveOperation(key: OperationKey, options: OperationRequestOptions) {
  const { params, ...rest } = options;
  const op = operation(key);
  let path: string;
  try {
    path = buildOperationPath(key, params);
  } catch {
    throw clientError('pathInvalid');
  }
  return { path, options: { ...rest, method: op.method, operationId: op.operationId } };
}

export function request<T = unknown>(
  key: OperationKey,
  options?: OperationRequestOptions,
): Promise<T>;
export function request<T = unknown>(path: string, options: ApiRequestOptions): Promise<T>;
export async function request<T = unknown>(
  target: string,
  options: OperationRequestOptions | ApiRequestOptions = {},
): Promise<T> {
  const reply = isOperationKey(target)
    ? await requestReply(target, options as OperationRequestOptions)
    : await requestPathReply(target, options as ApiRequestOptions);
  return reply.body as T;
}

export async function requestReply<T = unknown>(
  key: OperationKey,
  options: OperationRequestOptions = {},
): Promise<ApiReply<T>> {
  const resolved = resolveOperation(key, options);
  return (await requestPathReply(resolved.path, resolved.options)) as ApiReply<T>;
}

/** One page of a list operation, normalised (see `toPagedResult`). */
export async function requestPage<T = unknown, Extra extends object = Record<string, unknown>>(
  key: OperationKey,
  options: OperationRequestOptions = {},
): Promise<PagedResult<T, Extra>> {
  return toPagedResult<T, Extra>(await request(key, options));
}

async function requestPathReply(path: string, options: ApiRequestOptions): Promise<ApiReply> {
  try {
    return await runRequest(path, options);
  } catch (error) {
    throw error instanceof ApiError ? error : clientError('network');
  }
}

async function runRequest(path: string, options: ApiRequestOptions): Promise<ApiReply> {
  const auth = options.auth !== false;
  let encryptionRetried = false;
  let forceEncryption = false;

  const attemptWithEncryptionRetry = async (): Promise<ApiReply> => {
    const reply = await attempt(path, options, forceEncryption);
    if (isSuccess(reply.status) || encryptionRetried) return reply;
    if (!ENCRYPTION_RETRY_CODES.has(errorFromReply(reply, localNow()).code)) return reply;
    encryptionRetried = true;
    // The server rotated its key or changed its policy: read it again and seal regardless.
    forceEncryption = true;
    await loadBootstrap(true);
    return attempt(path, options, true);
  };

  let reply = await attemptWithEncryptionRetry();
  if (
    reply.status === 401 &&
    auth &&
    options.retryOnUnauthorized !== false &&
    (await renewAccessToken())
  ) {
    reply = await attemptWithEncryptionRetry();
  }
  if (isSuccess(reply.status)) return reply;
  const error = errorFromReply(reply, localNow());
  if (auth && reply.status === 403) requestPermissionRefresh();
  if (auth && reply.status === 401) endSessionAsExpired();
  throw error;
}

let renewal: Promise<boolean> | null = null;

/**
 * Renews the access token from the cookie session. Concurrent callers share the running
 * renewal; the next call after it settles starts a new one. Never throws.
 */
export function renewAccessToken(): Promise<boolean> {
  if (renewal) return renewal;
  const running = (async () => {
    try {
      const op = operation('accessToken');
      const reply = await attempt(
        op.path,
        { method: op.method, operationId: op.operationId, auth: false, encryption: 'auto' },
        false,
      );
      if (!isSuccess(reply.status)) return false;
      const token = dataToken(reply.body);
      return token !== null && storeRenewedToken(token);
    } catch {
      return false;
    }
  })();
  renewal = running;
  void running.finally(() => {
    if (renewal === running) renewal = null;
  });
  return running;
}

function dataToken(body: unknown): string | null {
  if (typeof body !== 'object' || body === null) return null;
  const data = (body as { data?: unknown }).data;
  if (typeof data !== 'object' || data === null) return null;
  const token = (data as { token?: unknown }).token;
  return typeof token === 'string' && token.length > 0 ? token : null;
}

function buildUrl(path: string, query: QueryParams | undefined): URL {
  if (!path.startsWith('/') || path.startsWith('//')) throw clientError('pathInvalid');
  const url = new URL(path, `${apiOrigin()}/`);
  for (const [name, value] of Object.entries(query ?? {})) {
    const values: readonly QueryValue[] = Array.isArray(value) ? value : [value as QueryValue];
    for (const item of values) {
      if (item === null || item === undefined) continue;
      url.searchParams.append(name, String(item));
    }
  }
  return url;
}

async function bodyBytes(body: Blob | ArrayBuffer | ArrayBufferView): Promise<Uint8Array> {
  if (body instanceof Blob) return readBlobBytes(body);
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
}

/** The body as the host sends it: text or bytes; JSON values set their content type. */
async function serialiseBody(
  body: unknown,
  headers: Headers,
): Promise<string | Uint8Array | undefined> {
  if (body === undefined || body === null) return undefined;
  if (typeof body === 'string') return body;
  if (typeof FormData !== 'undefined' && body instanceof FormData) {
    const form = await encodeMultipart(body);
    headers.set('Content-Type', form.contentType);
    return form.body;
  }
  if (body instanceof URLSearchParams) {
    if (!headers.has('content-type')) {
      headers.set('Content-Type', 'application/x-www-form-urlencoded;charset=UTF-8');
    }
    return body.toString();
  }
  if (body instanceof Blob || body instanceof ArrayBuffer || ArrayBuffer.isView(body)) {
    return bodyBytes(body);
  }
  headers.set('Content-Type', 'application/json');
  return JSON.stringify(body);
}

function parseBody(reply: HttpReply, responseType: ResponseType): unknown {
  if (reply.status === 204 || reply.body === null) return undefined;
  const bytes = reply.body;
  const contentType = reply.headers.get('content-type') ?? '';
  switch (responseType) {
    case 'arrayBuffer':
      return bytes.slice().buffer;
    case 'blob':
      return new Blob([bytes.slice()], contentType ? { type: contentType } : {});
    case 'text':
      return new TextDecoder().decode(bytes);
    case 'json': {
      const text = new TextDecoder().decode(bytes);
      return text.trim() === '' ? undefined : JSON.parse(text);
    }
    case 'auto': {
      const text = new TextDecoder().decode(bytes);
      if (text === '') return undefined;
      return contentType.toLowerCase().includes('application/json') ? JSON.parse(text) : text;
    }
  }
}

/** Error replies are read for their `error` object whatever the caller asked for. */
function parseErrorBody(reply: HttpReply): unknown {
  try {
    return parseBody(reply, 'auto');
  } catch {
    return undefined;
  }
}

/**
 * One try without renewal or retry: builds, seals, sends, opens and parses. The reply may be
 * any status; failures are `ApiError`s.
 */
export async function attempt(
  path: string,
  options: ApiRequestOptions,
  forceEncryption: boolean,
): Promise<ApiReply> {
  try {
    return await attemptOnce(path, options, forceEncryption);
  } catch (error) {
    throw error instanceof ApiError ? error : clientError('network');
  }
}

async function attemptOnce(
  path: string,
  options: ApiRequestOptions,
  forceEncryption: boolean,
): Promise<ApiReply> {
  const method = (options.method ?? 'GET').toUpperCase();
  const headers = new Headers(options.headers);
  headers.set('Accept', 'application/json');
  if (options.idempotencyKey !== undefined) headers.set('Idempotency-Key', options.idempotencyKey);
  // The session's token wins over a caller's; without one a caller's header stands.
  const token = options.auth !== false ? currentToken() : null;
  if (token) headers.set('Authorization', `Bearer ${token}`);

  const url = buildUrl(path, options.query);
  const file = options.multipartFile;
  if (file && ((options.body !== undefined && options.body !== null) || method !== 'POST')) {
    throw clientError('uploadInvalid');
  }
  let body = file ? undefined : await serialiseBody(options.body, headers);

  const bootstrap = await loadBootstrap(false);
  const sealed =
    ALWAYS_ENCRYPTED_OPERATIONS.has(options.operationId) ||
    forceEncryption ||
    requiresEncryption(bootstrap, options.operationId);
  let context: CryptoContext | null = null;
  let sendHeaders = headers;
  if (sealed) {
    if (file) throw UPLOAD_NOT_SEALABLE();
    const result = await sealRequest(
      bootstrap,
      body,
      headers,
      method,
      options.operationId,
      url.pathname + url.search,
    );
    sendHeaders = result.headers;
    body = result.body;
    context = result.context;
  }

  const deadline = new Deadline(options.signal, options.timeout ?? DEFAULT_TIMEOUT_MS);
  try {
    let reply: HttpReply;
    if (file && url.pathname === ATTACHMENT_UPLOAD_PATH) {
      reply = await relayAttachment(url, file, sendHeaders, deadline);
    } else {
      if (file) {
        const form = new FormData();
        form.append('file', file, file.name);
        const encoded = await deadline.race(encodeMultipart(form));
        sendHeaders.set('Content-Type', encoded.contentType);
        body = encoded.body;
      }
      reply = await sendThroughHost(
        { method, url: url.href, headers: sendHeaders, ...(body !== undefined ? { body } : {}) },
        deadline,
      );
      observeDateHeader(reply.headers.get('date'));
      if (context) reply = await deadline.race(openReply(reply, context));
    }
    const parsed = isSuccess(reply.status)
      ? parseBody(reply, options.responseType ?? 'auto')
      : parseErrorBody(reply);
    return {
      status: reply.status,
      statusText: reply.statusText,
      headers: reply.headers,
      body: parsed,
    };
  } catch (error) {
    if (error instanceof DeadlineStop) {
      throw clientError(error.stopCause === 'timeout' ? 'timeout' : 'aborted');
    }
    throw error;
  } finally {
    deadline.dispose();
  }
}

/**
 * The communication attachment goes through the host's upload relay. Once the bytes are handed
 * over the upload cannot be called back, so its reply is used whenever it arrives.
 */
async function relayAttachment(
  url: URL,
  file: File,
  headers: Headers,
  deadline: Deadline,
): Promise<HttpReply> {
  const target = new URL(url.href);
  target.searchParams.set('filename', file.name);
  target.searchParams.set('mime', file.type);
  const bytes = await deadline.race(readBlobBytes(file));
  if (deadline.cause()) throw new DeadlineStop(deadline.cause() ?? 'aborted');
  const response = await getHost().uploadAttachment(bytes, {
    url: target.href,
    authorization: headers.get('authorization') ?? '',
  });
  const reply: HttpReply = {
    status: response.status,
    statusText: response.statusText,
    headers: headersFromPairs(response.headers),
    body: hasNoBody(response.status) ? null : new TextEncoder().encode(response.body),
  };
  observeDateHeader(reply.headers.get('date'));
  return reply;
}
