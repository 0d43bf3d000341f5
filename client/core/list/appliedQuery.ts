// The applied (in force) form of a list filter and the rules every list shares.
import { isRangeInvalid, parseDate, parseTime } from '@/core/datepicker/values';

/** Query fields actually in force: trimmed, empty and "ALL" left out, times in UTC. */
export type AppliedQuery = Readonly<Record<string, string>>;

/**
 * A local picker value as an ISO UTC instant, read as the picker reads it (a day that does not
 * exist is no value, an impossible time is midnight); null when it holds no date and time.
 */
export function localToIso(value: string): string | null {
  const date = parseDate(value.trim());
  const time = parseTime(value.trim());
  if (!date || !time) return null;
  const [y = 0, mo = 1, d = 1] = date.split('-').map(Number);
  const [h = 0, mi = 0] = time.split(':').map(Number);
  return new Date(y, mo - 1, d, h, mi).toISOString();
}

/** True when both ends are set and the start lies after the end, as the picker judges it. */
export function rangeReversed(from: string, to: string): boolean {
  return isRangeInvalid({ start: from, end: to });
}

/** A typed field: trimmed, left out when empty. Typed text is never a select's "ALL". */
export function putText(
  target: Record<string, string>,
  key: string,
  value: string | null | undefined,
): void {
  const trimmed = value?.trim();
  if (trimmed) target[key] = trimmed;
}

/** A select: left out when it stands on "ALL". */
export function putChoice(target: Record<string, string>, key: string, value: string): void {
  if (value !== 'ALL') target[key] = value;
}

/** A picked local time, sent as ISO UTC; left out when unset. */
export function putTime(target: Record<string, string>, key: string, value: string): void {
  putText(target, key, value ? localToIso(value) : null);
}

export function sameQuery(a: AppliedQuery, b: AppliedQuery): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
}

/** The page to show after a reply: beyond a known last page moves to it. */
export function clampPage(page: number, pageCount: number): number {
  return pageCount > 0 && page > pageCount ? pageCount : page;
}

/** A picked local day ("2026-12-16"): its first millisecond, sent as ISO UTC; left out when unset. */
export function putDayStart(target: Record<string, string>, key: string, day: string): void {
  const date = parseDate(day.trim());
  if (!date) return;
  const [y = 0, m = 1, d = 1] = date.split('-').map(Number);
  target[key] = new Date(y, m - 1, d, 0, 0, 0, 0).toISOString();
}

/** A picked local day: its last millisecond (23:59:59.999), sent as ISO UTC; left out when unset. */
export function putDayEnd(target: Record<string, string>, key: string, day: string): void {
  const date = parseDate(day.trim());
  if (!date) return;
  const [y = 0, m = 1, d = 1] = date.split('-').map(Number);
  target[key] = new Date(y, m - 1, d, 23, 59, 59, 999).toISOString();
}
