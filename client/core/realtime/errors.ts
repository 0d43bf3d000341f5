// Failures of the realtime channel and the texts the operator may see for them: never a
// connection address or a ticket.
import { SYSTEM_ERROR_CODES } from './events';

export const CLIENT_FAILURES = {
  INVALID_TICKET: '实时连接票据无效',
  INVALID_EXPIRY: '实时连接票据失效时间无效',
  INVALID_WEBSOCKET_URL: '实时连接地址无效',
  UNSUPPORTED_WEBSOCKET_PROTOCOL: '实时连接地址协议无效',
  INSECURE_WEBSOCKET_URL: '生产实时连接必须使用 WSS',
} as const;

export type TicketFailureCode = keyof typeof CLIENT_FAILURES;

export const DISCONNECTED_MESSAGE = '实时连接已断开，正在通过 HTTP 恢复状态';
export const UNAVAILABLE_MESSAGE = '实时连接暂时不可用';
export const CONNECT_FAILED_CODE = 'REALTIME_CONNECT_FAILED';
export const HIDDEN_ADDRESS = '[已隐藏连接地址]';
export const HIDDEN_VALUE = '[已隐藏]';
export const MAX_SAFE_TEXT = 240;

const DISCONNECT_CODES = new Set([
  'REALTIME_HANDSHAKE_TIMEOUT',
  'REALTIME_SOCKET_ERROR',
  'REALTIME_SOCKET_CLOSED',
]);
const SERVER_CODES: ReadonlySet<string> = new Set(SYSTEM_ERROR_CODES);

/** A failure found by the client itself (ticket data, connection address). */
export class RealtimeFailure extends Error {
  override readonly name = 'RealtimeFailure';
  constructor(
    readonly code: TicketFailureCode,
    message: string = CLIENT_FAILURES[code],
  ) {
    super(message);
  }
}

export function isTicketFailureCode(code: string): code is TicketFailureCode {
  return Object.hasOwn(CLIENT_FAILURES, code);
}

function cut(text: string, max: number): string {
  const chars = Array.from(text);
  return chars.length <= max ? text : chars.slice(0, max).join('');
}

/** Hides connection addresses and ticket values, then cuts the text to 240 characters. */
export function redactServerMessage(message: string): string {
  const hidden = message
    .replace(/\b(?:https?|wss?):\/\/[^\s"'<>]*/gi, HIDDEN_ADDRESS)
    .replace(/(\bticket=)[^&\s"'<>#]*/gi, `$1${HIDDEN_VALUE}`);
  return cut(hidden, MAX_SAFE_TEXT);
}

/** The operator-facing text for a failure `code` carrying the original `message`. */
export function safeErrorText(code: string, message: string | undefined): string {
  if (isTicketFailureCode(code)) return CLIENT_FAILURES[code];
  if (DISCONNECT_CODES.has(code)) return DISCONNECTED_MESSAGE;
  if (SERVER_CODES.has(code) && typeof message === 'string' && message.trim() !== '') {
    return redactServerMessage(message);
  }
  return UNAVAILABLE_MESSAGE;
}

export interface FailureFacts {
  code: string;
  message: string | undefined;
  status: number | undefined;
  retryAfterMs: number | undefined;
}

/** Reads code, status and retry hint from any thrown value (ApiError or otherwise). */
export function failureFacts(error: unknown): FailureFacts {
  if (error === null || typeof error !== 'object') {
    return {
      code: CONNECT_FAILED_CODE,
      message: undefined,
      status: undefined,
      retryAfterMs: undefined,
    };
  }
  const record = error as Record<string, unknown>;
  const code = typeof record.code === 'string' && record.code !== '' ? record.code : undefined;
  const retryAfter = record.retryAfterMs;
  return {
    code: code ?? CONNECT_FAILED_CODE,
    message: typeof record.message === 'string' ? record.message : undefined,
    status: typeof record.status === 'number' ? record.status : undefined,
    retryAfterMs:
      typeof retryAfter === 'number' && Number.isFinite(retryAfter) && retryAfter >= 0
        ? retryAfter
        : undefined,
  };
}
