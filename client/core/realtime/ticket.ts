// The short-lived ticket that opens one realtime connection.
import { RealtimeFailure } from './errors';
import { charLength, isInteger, isIsoTime, isPlainObject } from './text';

export interface RealtimeTicket {
  readonly ticket: string;
  readonly expiresAt: string;
  readonly expiresInSeconds: number;
  readonly websocketUrl: string;
  /** `websocketUrl` with its `ticket` query parameter set to the ticket. */
  readonly connectionUrl: string;
}

function isTicketText(value: unknown): value is string {
  if (typeof value !== 'string' || value.trim() !== value) return false;
  const length = charLength(value);
  return length >= 32 && length <= 512;
}

/** Validates the ticket reply's `data`; throws a RealtimeFailure naming the first fault. */
export function validateTicket(data: unknown): RealtimeTicket {
  const record = isPlainObject(data) ? data : {};
  const { ticket, expiresAt, expiresInSeconds, websocketUrl } = record;
  if (!isTicketText(ticket)) throw new RealtimeFailure('INVALID_TICKET');
  if (!isIsoTime(expiresAt)) throw new RealtimeFailure('INVALID_EXPIRY');
  if (!isInteger(expiresInSeconds, 10) || expiresInSeconds > 300) {
    throw new RealtimeFailure('INVALID_EXPIRY', '实时连接票据有效期无效');
  }
  let url: URL;
  try {
    if (typeof websocketUrl !== 'string' || websocketUrl.trim() === '') throw new TypeError();
    url = new URL(websocketUrl);
  } catch {
    throw new RealtimeFailure('INVALID_WEBSOCKET_URL');
  }
  if (url.protocol !== 'ws:' && url.protocol !== 'wss:') {
    throw new RealtimeFailure('UNSUPPORTED_WEBSOCKET_PROTOCOL');
  }
  if (url.protocol !== 'wss:') throw new RealtimeFailure('INSECURE_WEBSOCKET_URL');
  url.searchParams.set('ticket', ticket);
  return {
    ticket,
    expiresAt,
    expiresInSeconds,
    websocketUrl: websocketUrl as string,
    connectionUrl: url.toString(),
  };
}
