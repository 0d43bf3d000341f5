// A scripted Admin API behind the in-memory host, for pipeline tests. Sealed requests are
// opened and their replies sealed with the Node peer, as the real server would.
import { setHost } from '@/core/host';
import type { HostHttpRequest, HostHttpResponse } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { NodeCryptoPeer, type OpenedRequest } from '@/core/crypto/testing/nodePeer';

export const TEST_ORIGIN = 'http://127.0.0.1:10337';

export interface FakeReply {
  status: number;
  json?: unknown;
  text?: string;
  headers?: [string, string][];
  /** Answer a sealed request in the clear (a server that forgot to seal, or an early error). */
  plain?: boolean;
  /** Seal the reply under another request id (a reply that belongs to someone else). */
  sealedRequestId?: string;
}

export interface SeenRequest {
  method: string;
  url: URL;
  headers: Headers;
  body: Uint8Array | string | undefined;
  opened: OpenedRequest | null;
  /** Decoded request body: the sealed plaintext, or the plain body as text. */
  bodyText: string | null;
}

type Handler = (request: SeenRequest) => FakeReply | Promise<FakeReply>;

export class FakeAdminApi {
  readonly hub = new MemoryHostHub();
  readonly host = this.hub.window('main', { visible: true });
  readonly seen: SeenRequest[] = [];
  bootstrapReads = 0;
  bootstrap: Record<string, unknown>;
  bootstrapStatus = 200;
  private readonly routes = new Map<string, { handler: Handler; operationId: string }>();

  constructor(
    readonly peer: NodeCryptoPeer,
    required: string[] = [],
  ) {
    this.bootstrap = this.bootstrapFor(required);
    this.hub.httpHandler = (request) => this.serve(request);
    setHost(this.host);
  }

  bootstrapFor(required: string[]): Record<string, unknown> {
    return {
      version: '1',
      algorithm: 'RSA-OAEP-256+A256GCM',
      kid: this.peer.kid,
      publicKeySpki: this.peer.spkiBase64(),
      requiredOperationIds: required,
    };
  }

  /** `operationId` lets the server open a sealed request to this route (it is in the AAD). */
  on(method: string, path: string, handler: Handler, operationId = ''): void {
    this.routes.set(`${method} ${path}`, { handler, operationId });
  }

  private async serve(request: HostHttpRequest): Promise<HostHttpResponse> {
    const url = new URL(request.url);
    if (url.pathname === '/admin/api-encryption/v1/bootstrap') {
      this.bootstrapReads += 1;
      return jsonResponse(this.bootstrapStatus, { data: this.bootstrap });
    }
    const headers = new Headers(request.headers);
    const sealed = headers.has('x-kr-crypto-version');
    const route = this.routes.get(`${request.method} ${url.pathname}`);
    const opened = sealed
      ? this.peer.openRequest({
          method: request.method,
          url: request.url,
          headers: request.headers,
          ...(request.body !== undefined ? { body: request.body } : {}),
          operationId: route?.operationId ?? '',
        })
      : null;
    const bodyText =
      opened?.plaintext ??
      (request.body === undefined
        ? null
        : typeof request.body === 'string'
          ? request.body
          : new TextDecoder().decode(request.body));
    const seen: SeenRequest = {
      method: request.method,
      url,
      headers,
      body: request.body,
      opened,
      bodyText,
    };
    this.seen.push(seen);
    if (!route) return jsonResponse(404, { error: { code: 'NOT_FOUND', message: 'no route' } });
    const reply = await route.handler(seen);
    const body = reply.json !== undefined ? JSON.stringify(reply.json) : (reply.text ?? '');
    const contentType = reply.json !== undefined ? 'application/json; charset=utf-8' : 'text/plain';
    // A 204 has no body to carry a ciphertext, so the server answers it in the clear.
    if (opened && !reply.plain && reply.status !== 204) {
      return this.peer.sealReply(
        opened,
        {
          status: reply.status,
          body,
          contentType,
          extraHeaders: reply.headers ?? [],
        },
        reply.sealedRequestId !== undefined ? { requestId: reply.sealedRequestId } : {},
      );
    }
    return {
      status: reply.status,
      statusText: '',
      headers: [['content-type', contentType], ...(reply.headers ?? [])],
      body: new TextEncoder().encode(body),
    };
  }
}

export function jsonResponse(
  status: number,
  json: unknown,
  headers: [string, string][] = [],
): HostHttpResponse {
  return {
    status,
    statusText: '',
    headers: [['content-type', 'application/json'], ...headers],
    body: new TextEncoder().encode(JSON.stringify(json)),
  };
}
