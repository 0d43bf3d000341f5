// The announcement editor's checks, in the order the editor shows the first failure.

export interface AnnouncementDraft {
  title: string;
  summary: string;
  /** The JSON text of the payload; empty means {}. */
  payloadText: string;
  /** Epoch ms of the expiry, or null. */
  expiresAt: number | null;
}

export const PAYLOAD_MAX_BYTES = 8192;

export type PayloadResult =
  { ok: true; payload: Record<string, unknown> } | { ok: false; problem: string };

export function parsePayload(text: string): PayloadResult {
  const source = text.trim() === '' ? '{}' : text;
  let value: unknown;
  try {
    value = JSON.parse(source);
  } catch {
    return { ok: false, problem: '扩展数据不是有效 JSON' };
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    return { ok: false, problem: '扩展数据必须是 JSON 对象' };
  }
  if (new TextEncoder().encode(JSON.stringify(value)).length > PAYLOAD_MAX_BYTES) {
    return { ok: false, problem: '扩展数据不能超过 8 KB' };
  }
  return { ok: true, payload: value as Record<string, unknown> };
}

/** The first failing check, or null; `serverNow` is the server's clock, not the device's. */
export function announcementProblem(draft: AnnouncementDraft, serverNow: number): string | null {
  const title = [...draft.title.trim()].length;
  if (title < 1 || title > 120) return '标题需为 1～120 字';
  const summary = [...draft.summary.trim()].length;
  if (summary < 1 || summary > 500) return '摘要需为 1～500 字';
  const payload = parsePayload(draft.payloadText);
  if (!payload.ok) return payload.problem;
  if (draft.expiresAt !== null && draft.expiresAt <= serverNow) return '失效时间必须晚于当前时间';
  return null;
}

/** The payload as the editor shows it: two-space indented, empty for {}. */
export function payloadText(payload: unknown): string {
  if (payload === null || typeof payload !== 'object' || Object.keys(payload).length === 0) {
    return '';
  }
  return JSON.stringify(payload, null, 2);
}
