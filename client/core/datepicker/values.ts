// Local calendar values of the picker, held as text: "YYYY-MM-DD" and "YYYY-MM-DDTHH:mm".
// Day arithmetic runs on UTC dates so the device's zone and daylight saving never shift a day.

export const DEFAULT_TIME = '00:00';
export const RANGE_START_TIME = '00:00';
export const RANGE_END_TIME = '23:59';

export interface ValueParts {
  /** YYYY-MM-DD, or null when the text holds no real calendar day. */
  date: string | null;
  /** HH:mm, or null when the text holds no time. */
  time: string | null;
}

const DATE_AT_START = /^(\d{4})-(\d{2})-(\d{2})(?=$|[T\s])/;
const TIME_AFTER_DATE = /^\d{4}-\d{2}-\d{2}[T\s](\d{2}):(\d{2})(?!\d)/;
const TIME_ALONE = /^(\d{2}):(\d{2})$/;

const pad2 = (n: number) => String(n).padStart(2, '0');

export function isRealDay(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= new Date(Date.UTC(year, month, 0)).getUTCDate();
}

export function parseDate(text: string | null | undefined): string | null {
  const match = DATE_AT_START.exec(text ?? '');
  if (!match) return null;
  const [, y = '', m = '', d = ''] = match;
  return isRealDay(Number(y), Number(m), Number(d)) ? `${y}-${m}-${d}` : null;
}

/** The time of a value; an hour above 23 or a minute above 59 gives the default time. */
export function parseTime(text: string | null | undefined): string | null {
  const source = text ?? '';
  const match = TIME_AFTER_DATE.exec(source) ?? TIME_ALONE.exec(source);
  if (!match) return null;
  const [, h = '', m = ''] = match;
  return Number(h) > 23 || Number(m) > 59 ? DEFAULT_TIME : `${h}:${m}`;
}

export function parseValue(text: string | null | undefined): ValueParts {
  return { date: parseDate(text), time: parseTime(text) };
}

/** The stored form: the date alone, or date "T" time when the picker carries time. */
export function toValue(date: string, time: string | null, withTime: boolean): string {
  return withTime ? `${date}T${time ?? DEFAULT_TIME}` : date;
}

/** The shown form: YYYY-MM-DD, or YYYY-MM-DD HH:mm; "" when the value holds no date. */
export function valueText(text: string | null | undefined, withTime: boolean): string {
  const { date, time } = parseValue(text);
  if (!date) return '';
  return withTime && time ? `${date} ${time}` : date;
}

export interface RangeValue {
  start: string;
  end: string;
}

export function rangeText(range: RangeValue, withTime: boolean): string {
  const start = valueText(range.start, withTime);
  const end = valueText(range.end, withTime);
  if (!start && !end) return '';
  return `${start || '…'} 至 ${end || '…'}`;
}

/** Both ends set and the start after the end, compared as text. */
export function isRangeInvalid(range: RangeValue): boolean {
  return range.start !== '' && range.end !== '' && range.start > range.end;
}

export function placeholderFor(range: boolean, withTime: boolean): string {
  if (range) return withTime ? '选择开始与结束日期时间' : '选择开始与结束日期';
  return withTime ? '选择日期和时间' : '选择日期';
}

// ---- calendar arithmetic -------------------------------------------------------------------

export interface Month {
  year: number;
  /** 1 to 12 */
  month: number;
}

function toUtc(date: string): Date {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(Date.UTC(y ?? 1970, (m ?? 1) - 1, d ?? 1));
}

function fromUtc(value: Date): string {
  return `${String(value.getUTCFullYear()).padStart(4, '0')}-${pad2(value.getUTCMonth() + 1)}-${pad2(value.getUTCDate())}`;
}

export function addDays(date: string, days: number): string {
  const value = toUtc(date);
  value.setUTCDate(value.getUTCDate() + days);
  return fromUtc(value);
}

export function monthOf(date: string): Month {
  const [y, m] = date.split('-').map(Number);
  return { year: y ?? 1970, month: m ?? 1 };
}

export function firstOfMonth({ year, month }: Month): string {
  return `${String(year).padStart(4, '0')}-${pad2(month)}-01`;
}

export function shiftMonth({ year, month }: Month, by: number): Month {
  const index = year * 12 + (month - 1) + by;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

export function sameMonth(date: string, month: Month): boolean {
  const m = monthOf(date);
  return m.year === month.year && m.month === month.month;
}

/** Day of the week, 0 = Sunday. */
export function weekday(date: string): number {
  return toUtc(date).getUTCDay();
}

/** The 42 days shown for a month, from the Sunday on or before its first day. */
export function monthGrid(month: Month): string[] {
  const first = firstOfMonth(month);
  const start = addDays(first, -weekday(first));
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

/** The device's local calendar day and minute of an instant. */
export function localDate(now: Date): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}

export function isDisabledDay(date: string, min?: string | null, max?: string | null): boolean {
  const lower = parseDate(min);
  const upper = parseDate(max);
  return (lower !== null && date < lower) || (upper !== null && date > upper);
}

// ---- time lists ----------------------------------------------------------------------------

export const HOURS: readonly string[] = Array.from({ length: 24 }, (_, h) => pad2(h));

/** Whole minutes 1 to 30; anything else counts as 1. */
export function normaliseMinuteStep(step: unknown): number {
  const whole = Math.trunc(Number(step));
  return Number.isFinite(whole) && whole >= 1 && whole <= 30 ? whole : 1;
}

/** Minutes on the step, plus `current` (the end's minute) when it is off the step. */
export function minuteOptions(step: unknown, current?: string | null): string[] {
  const every = normaliseMinuteStep(step);
  const minutes: number[] = [];
  for (let m = 0; m < 60; m += every) minutes.push(m);
  const extra = current !== null && current !== undefined ? Number(current) : NaN;
  if (Number.isInteger(extra) && extra >= 0 && extra < 60 && !minutes.includes(extra)) {
    minutes.push(extra);
    minutes.sort((a, b) => a - b);
  }
  return minutes.map(pad2);
}

// ---- keyboard ------------------------------------------------------------------------------

export type GridKey =
  'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown' | 'Home' | 'End' | 'PageUp' | 'PageDown';

export function isGridKey(key: string): key is GridKey {
  return [
    'ArrowLeft',
    'ArrowRight',
    'ArrowUp',
    'ArrowDown',
    'Home',
    'End',
    'PageUp',
    'PageDown',
  ].includes(key);
}

/** Where a key moves the focused day (disabled targets are the caller's to refuse). */
export function moveDay(date: string, key: GridKey): string {
  switch (key) {
    case 'ArrowLeft':
      return addDays(date, -1);
    case 'ArrowRight':
      return addDays(date, 1);
    case 'ArrowUp':
      return addDays(date, -7);
    case 'ArrowDown':
      return addDays(date, 7);
    case 'Home':
      return addDays(date, -weekday(date));
    case 'End':
      return addDays(date, 6 - weekday(date));
    case 'PageUp':
      return firstOfMonth(shiftMonth(monthOf(date), -1));
    case 'PageDown':
      return firstOfMonth(shiftMonth(monthOf(date), 1));
  }
}

/** The day that takes the focus when the pop-up opens on `shown`. */
export function initialFocusDay(options: {
  shown: Month;
  start: string | null;
  end: string | null;
  today: string;
  min?: string | null;
  max?: string | null;
}): string {
  const { shown, start, end, today, min, max } = options;
  let day = firstOfMonth(shown);
  if (start && sameMonth(start, shown)) day = start;
  else if (end && sameMonth(end, shown)) day = end;
  else if (sameMonth(today, shown)) day = today;
  if (!isDisabledDay(day, min, max)) return day;
  return monthGrid(shown).find((d) => !isDisabledDay(d, min, max)) ?? day;
}
