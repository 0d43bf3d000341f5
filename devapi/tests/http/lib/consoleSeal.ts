// Requests sealed by the console's own sealing code, for operations that travel only sealed.
// (`./seal` is the independent implementation that checks the server's side of the protocol.)
import { randomUUID } from 'node:crypto';
import type { EncryptionBootstrap } from '@/core/crypto/bootstrap';
import { openReply, sealRequest } from '@/core/crypto/seal';
import { at, type Devapi } from './devapi';

export interface OpenedReply {
  status: number;
  json: unknown;
}

/** Sends one request sealed as the console would and returns the opened reply body as JSON. */
export async function consoleCall(
  api: Devapi,
  token: string,
  method: string,
  pathAndSearch: string,
  operationId: string,
  body?: unknown,
  /** The same key again is a retry of the same submission. */
  idempotencyKey: string = randomUUID(),
): Promise<OpenedReply> {
  const bootstrap = at(
    (await api.call('GET', '/admin/api-encryption/v1/bootstrap')).json,
    'data',
  ) as EncryptionBootstrap;
  const headers = new Headers({ accept: 'application/json', authorization: `Bearer ${token}` });
  if (method !== 'GET') headers.set('idempotency-key', idempotencyKey);
  const text = body === undefined ? undefined : JSON.stringify(body);
  if (text !== undefined) headers.set('content-type', 'application/json');
  const request = await sealRequest(bootstrap, text, headers, method, operationId, pathAndSearch);
  const response = await fetch(api.origin + pathAndSearch, {
    method,
    headers: request.headers,
    body: request.body,
  });
  const opened = await openReply(
    {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
      body: new Uint8Array(await response.arrayBuffer()),
    },
    request.context,
  );
  return {
    status: opened.status,
    json: JSON.parse(new TextDecoder().decode(opened.body ?? new Uint8Array())),
  };
}
