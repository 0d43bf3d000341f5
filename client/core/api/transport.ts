// One HTTP exchange through the desktop host, bounded by a cancellation token and a time limit.
import { getHost } from '@/core/host';
import type { HostHttpResponse } from '@/core/host';

/** A reply as the pipeline handles it; `body` is null for the statuses that carry none. */
export interface HttpReply {
  status: number;
  statusText: string;
  headers: Headers;
  body: Uint8Array | null;
}

const BODYLESS_STATUSES = new Set([101, 103, 204, 205, 304]);

export function hasNoBody(status: number): boolean {
  return BODYLESS_STATUSES.has(status);
}

export function headersFromPairs(pairs: readonly (readonly [string, string])[]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A header the platform cannot represent is not one this console reads.
    }
  }
  return headers;
}

export function headerPairs(headers: Headers): [string, string][] {
  return [...headers.entries()];
}

export function replyFromHost(response: HostHttpResponse): HttpReply {
  return {
    status: response.status,
    statusText: response.statusText,
    headers: headersFromPairs(response.headers),
    body: hasNoBody(response.status) ? null : response.body,
  };
}

export type StopCause = 'timeout' | 'aborted';

/**
 * A cancellation token that fires when the caller's token fires (at once if it already has)
 * or when `timeoutMs` passes; `cause()` tells which came first.
 */
export class Deadline {
  private readonly controller = new AbortController();
  private stopCause: StopCause | null = null;
  private readonly timer: ReturnType<typeof setTimeout>;
  private readonly onCallerAbort = () => this.stop('aborted');

  constructor(
    private readonly callerSignal: AbortSignal | undefined,
    timeoutMs: number,
  ) {
    this.timer = setTimeout(() => this.stop('timeout'), timeoutMs);
    if (callerSignal?.aborted) this.stop('aborted');
    else callerSignal?.addEventListener('abort', this.onCallerAbort, { once: true });
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  cause(): StopCause | null {
    return this.stopCause;
  }

  /** Rejects with the stop cause as soon as the token fires, whatever `work` is doing. */
  race<T>(work: Promise<T>): Promise<T> {
    if (this.stopCause) return Promise.reject(new DeadlineStop(this.stopCause));
    return new Promise<T>((resolve, reject) => {
      const onStop = () => reject(new DeadlineStop(this.stopCause ?? 'aborted'));
      this.controller.signal.addEventListener('abort', onStop, { once: true });
      work.then(
        (value) => {
          this.controller.signal.removeEventListener('abort', onStop);
          resolve(value);
        },
        (error: unknown) => {
          this.controller.signal.removeEventListener('abort', onStop);
          reject(error instanceof Error ? error : new Error(String(error)));
        },
      );
    });
  }

  dispose(): void {
    clearTimeout(this.timer);
    this.callerSignal?.removeEventListener('abort', this.onCallerAbort);
  }

  private stop(cause: StopCause): void {
    if (this.stopCause) return;
    this.stopCause = cause;
    clearTimeout(this.timer);
    this.controller.abort();
  }
}

export class DeadlineStop extends Error {
  constructor(readonly stopCause: StopCause) {
    super(stopCause);
  }
}

export interface HttpSend {
  method: string;
  url: string;
  headers: Headers;
  body?: Uint8Array | string;
}

/** Sends through the host's HTTP facility (which keeps and sends cookies). */
export async function sendThroughHost(request: HttpSend, deadline: Deadline): Promise<HttpReply> {
  // Nothing leaves the window once the token has fired.
  const stopped = deadline.cause();
  if (stopped) throw new DeadlineStop(stopped);
  const response = await deadline.race(
    getHost().http({
      method: request.method,
      url: request.url,
      headers: headerPairs(request.headers),
      ...(request.body !== undefined ? { body: request.body } : {}),
      signal: deadline.signal,
    }),
  );
  return replyFromHost(response);
}
