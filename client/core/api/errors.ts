// The console's one failure type and the rules that turn a reply into it.

export type JsonValue =
  null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export interface ApiErrorInit {
  status: number;
  code: string;
  message: string;
  details?: unknown;
  requestId?: string;
  retryAfterMs?: number;
}

export class ApiError extends Error {
  override readonly name = 'ApiError';
  /** HTTP status of the reply; 0 when the failure was found in the client. */
  readonly status: number;
  readonly code: string;
  readonly details: unknown;
  readonly requestId: string | undefined;
  readonly retryAfterMs: number | undefined;

  constructor(init: ApiErrorInit) {
    super(init.message);
    this.status = init.status;
    this.code = init.code;
    this.details = init.details;
    this.requestId = init.requestId;
    this.retryAfterMs = init.retryAfterMs;
  }
}

export function isApiError(value: unknown): value is ApiError {
  return value instanceof ApiError;
}

/** Failures detected in the client: status 0 with a fixed code and text. */
export const CLIENT_ERRORS = {
  pathInvalid: { code: 'ADMIN_API_PATH_INVALID', message: 'Admin API 必须使用站内绝对路径' },
  uploadInvalid: { code: 'ADMIN_UPLOAD_INVALID', message: 'Admin 附件上传参数无效' },
  timeout: { code: 'REQUEST_TIMEOUT', message: '请求超时，请稍后重试' },
  aborted: { code: 'REQUEST_ABORTED', message: '请求已取消' },
  network: { code: 'NETWORK_ERROR', message: '无法连接 Admin 后台服务，请检查服务状态' },
} as const;

export function clientError(kind: keyof typeof CLIENT_ERRORS): ApiError {
  return new ApiError({ status: 0, ...CLIENT_ERRORS[kind] });
}

const STATUS_MESSAGES: Readonly<Record<number, string>> = {
  400: '请求参数不正确',
  401: '登录状态已失效，请重新登录',
  403: '当前账号没有操作权限',
  404: '请求的资源不存在',
  405: '请求方法不受支持，请确认后端版本与接口地址',
  409: '数据状态已发生变化，请刷新后重试',
  422: '提交内容不符合要求，请检查后重试',
  426: '接口需要启用加密协议',
  429: '请求过于频繁，请稍后重试',
  500: '服务暂时不可用，请稍后重试',
  502: '上游服务响应异常，请稍后重试',
  503: '服务暂时不可用，请稍后重试',
  504: '服务响应超时，请稍后重试',
};

export const FALLBACK_FAILURE_MESSAGE = '请求失败，请稍后重试';

export function statusMessage(status: number): string {
  return STATUS_MESSAGES[status] ?? FALLBACK_FAILURE_MESSAGE;
}

/**
 * `Retry-After` as milliseconds: whole seconds, or an HTTP date measured against the local
 * clock; undefined when absent, empty or neither form.
 */
export function parseRetryAfter(value: string | null, localNow: number): number | undefined {
  const text = value?.trim() ?? '';
  if (text === '') return undefined;
  if (/^\d+$/.test(text)) {
    const ms = Number(text) * 1000;
    return Number.isSafeInteger(ms) ? ms : undefined;
  }
  // HTTP dates in all three forms begin with the day name; this keeps the engine's lenient
  // parser from reading "-3" as a year.
  if (!/^[A-Za-z]{3}/.test(text)) return undefined;
  const at = Date.parse(text);
  if (Number.isNaN(at)) return undefined;
  return Math.max(0, Math.round(at - localNow));
}

function record(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value.length > 0 ? value : undefined;
}

export interface ErrorReply {
  status: number;
  headers: Headers;
  body: unknown;
}

/** The `ApiError` of a non-2xx reply. */
export function errorFromReply(reply: ErrorReply, localNow: number): ApiError {
  const body = record(reply.body);
  const error = record(body?.error);
  const headerRequestId = reply.headers.get('x-request-id')?.trim();
  return new ApiError({
    status: reply.status,
    code: nonEmptyText(error?.code) ?? nonEmptyText(error?.name) ?? `HTTP_${reply.status}`,
    message:
      nonEmptyText(error?.message) ?? nonEmptyText(body?.message) ?? statusMessage(reply.status),
    details: error?.details,
    requestId: nonEmptyText(body?.requestId) ?? (headerRequestId ? headerRequestId : undefined),
    retryAfterMs: parseRetryAfter(reply.headers.get('retry-after'), localNow),
  });
}
