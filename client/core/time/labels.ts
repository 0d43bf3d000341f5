// Time texts of tables, details and lists. Calendar fields of relative labels are those of
// Asia/Shanghai, where the business runs; absolute times follow the device's own zone.

export type TimeInput = string | number | Date | null | undefined;

export interface TimeLabel {
  /** Short text: "12秒前", "5分钟前", "15:39", "14日 15:39", "12月14日 15:39" or the full date. */
  label: string;
  /** Tooltip text: Y年M月D日 HH:mm:ss. */
  full: string;
  isRelative: boolean;
  /** ISO 8601 UTC, for a <time dateTime> attribute; absent when the input is not a time. */
  dateTime?: string;
}

export const RELATIVE_LIMIT_MS = 30 * 60_000;
export const INVALID_TIME_TEXT = '时间异常';
export const MISSING_TIME_TEXT = '—';

function toEpoch(value: TimeInput): number | null {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value.getTime();
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (value.trim() === '') return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

interface CalendarFields {
  year: number;
  month: number;
  day: number;
  hh: string;
  mm: string;
  ss: string;
}

const shanghaiFormat = new Intl.DateTimeFormat('en-US', {
  timeZone: 'Asia/Shanghai',
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

function shanghaiFields(epoch: number): CalendarFields {
  const parts: Record<string, string> = {};
  for (const part of shanghaiFormat.formatToParts(epoch)) parts[part.type] = part.value;
  const two = (text: string | undefined) => (text ?? '').padStart(2, '0');
  return {
    year: Number(parts.year),
    month: Number(parts.month),
    day: Number(parts.day),
    hh: two(parts.hour),
    mm: two(parts.minute),
    ss: two(parts.second),
  };
}

/** A time as a relative label when it is at most 30 minutes old, else by calendar distance. */
export function formatTimeLabel(time: TimeInput, now: number | Date): TimeLabel {
  const t = toEpoch(time);
  if (t === null) return { label: INVALID_TIME_TEXT, full: INVALID_TIME_TEXT, isRelative: false };
  const nowMs = now instanceof Date ? now.getTime() : now;
  const at = shanghaiFields(t);
  const full = `${at.year}年${at.month}月${at.day}日 ${at.hh}:${at.mm}:${at.ss}`;
  const dateTime = new Date(t).toISOString();
  const d = nowMs - t;
  if (d >= 0 && d <= RELATIVE_LIMIT_MS) {
    const label = d < 60_000 ? `${Math.floor(d / 1000)}秒前` : `${Math.floor(d / 60_000)}分钟前`;
    return { label, full, isRelative: true, dateTime };
  }
  const ref = shanghaiFields(nowMs);
  const hhmm = `${at.hh}:${at.mm}`;
  let label: string;
  if (at.year !== ref.year) label = `${at.year}年${at.month}月${at.day}日 ${hhmm}`;
  else if (at.month !== ref.month) label = `${at.month}月${at.day}日 ${hhmm}`;
  else if (at.day !== ref.day) label = `${at.day}日 ${hhmm}`;
  else label = hhmm;
  return { label, full, isRelative: false, dateTime };
}

const two = (n: number) => String(n).padStart(2, '0');

/** Absolute time in the device's zone, "2026/12/14 15:39"; "—" when missing or not a time. */
export function formatDateTime(time: TimeInput): string {
  const t = toEpoch(time);
  if (t === null) return MISSING_TIME_TEXT;
  const d = new Date(t);
  return `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}
