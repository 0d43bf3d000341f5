// The per-provider reversal rates of a partial refund: the providers the order knows, the
// entries as typed (form or text), the estimate per entry and the check before sending.
import { parsePercentToBps } from '@/core/money';
import type { OrderDetail, ServiceProviderRef } from '../../model/types';

export type KnownRole = '当前接单' | '老板指定' | '参与打手' | '历史打手';

export interface KnownProvider {
  serviceProviderNo: string;
  displayName: string;
  role: KnownRole;
}

export interface RateEntry {
  id: string;
  serviceProviderNo: string;
  percent: string;
}

export const RATES_MISSING = '部分退款必须填写全部当前及历史参与打手的冲正比例';
export const RATES_MALFORMED =
  '冲正比例格式应为：D 开头打手编号:百分比，每行一项，比例最多两位小数';
export const RATES_DUPLICATE = '打手冲正比例不能重复添加同一位打手';

const PROVIDER_NO = /^D\d{5,31}$/;

let nextId = 0;
export function newEntry(serviceProviderNo = '', percent = '100'): RateEntry {
  nextId += 1;
  return { id: `rate-${nextId}`, serviceProviderNo: serviceProviderNo.toUpperCase(), percent };
}

/**
 * Each provider of the order once by upper-case number, the first match winning: assigned,
 * designated, every participant, then both sides of every dispatch.
 */
export function knownProviders(
  order: Pick<
    OrderDetail,
    | 'assignedServiceProvider'
    | 'designatedServiceProvider'
    | 'serviceProviderParticipants'
    | 'assignmentHistory'
  >,
): KnownProvider[] {
  const found = new Map<string, KnownProvider>();
  const add = (provider: ServiceProviderRef | null | undefined, role: KnownRole) => {
    const no = provider?.serviceProviderNo?.trim().toUpperCase();
    if (!no || found.has(no)) return;
    found.set(no, { serviceProviderNo: no, displayName: provider?.displayName ?? no, role });
  };
  add(order.assignedServiceProvider, '当前接单');
  add(order.designatedServiceProvider, '老板指定');
  for (const p of order.serviceProviderParticipants ?? []) add(p.serviceProvider, '参与打手');
  for (const h of order.assignmentHistory ?? []) {
    add(h.fromServiceProvider, '历史打手');
    add(h.toServiceProvider, '历史打手');
  }
  return [...found.values()];
}

/** An empty list is filled with every known provider at 100. */
export function autoFill(entries: RateEntry[], known: readonly KnownProvider[]): RateEntry[] {
  return entries.length === 0 && known.length > 0
    ? known.map((p) => newEntry(p.serviceProviderNo))
    : entries;
}

/** Appends the known providers not yet listed, at 100. */
export function loadKnown(entries: RateEntry[], known: readonly KnownProvider[]): RateEntry[] {
  const listed = new Set(entries.map((e) => e.serviceProviderNo.trim().toUpperCase()));
  return [
    ...entries,
    ...known
      .filter((p) => !listed.has(p.serviceProviderNo))
      .map((p) => newEntry(p.serviceProviderNo)),
  ];
}

/** Two decimals with a trailing ".00" removed ("33.33", "50", "100"). */
export function percentText(value: number): string {
  const text = value.toFixed(2);
  return text.endsWith('.00') ? text.slice(0, -3) : text;
}

export function splitEvenly(entries: RateEntry[]): RateEntry[] {
  const share = percentText(100 / entries.length);
  return entries.map((e) => ({ ...e, percent: share }));
}

export function allFull(entries: RateEntry[]): RateEntry[] {
  return entries.map((e) => ({ ...e, percent: '100' }));
}

/** "合计" of the parsable percentages. */
export function sumText(entries: readonly RateEntry[]): string {
  const bps = entries.reduce((sum, e) => sum + (parsePercentToBps(e.percent) ?? 0), 0);
  return percentText(bps / 100);
}

/** One "NO:PERCENT" line per entry; entries with neither are left out. */
export function entriesToText(entries: readonly RateEntry[]): string {
  return entries
    .filter((e) => e.serviceProviderNo.trim() || e.percent.trim())
    .map((e) => `${e.serviceProviderNo.trim()}:${e.percent.trim()}`)
    .join('\n');
}

/** Lines or comma-separated parts, split at the first ASCII or full-width colon; 100 by default. */
export function textToEntries(text: string): RateEntry[] {
  return text
    .split(/[\n,，]/)
    .map((part) => part.trim())
    .filter(Boolean)
    .map((part) => {
      const at = part.search(/[:：]/);
      const no = at < 0 ? part : part.slice(0, at);
      const percent = at < 0 ? '' : part.slice(at + 1).trim();
      return newEntry(no.trim(), percent || '100');
    });
}

/** Numbers that occur more than once, and non-empty numbers that are not provider numbers. */
export function entryProblems(entries: readonly RateEntry[]): {
  duplicates: Set<string>;
  malformed: Set<string>;
} {
  const seen = new Map<string, number>();
  for (const e of entries) {
    const no = e.serviceProviderNo.trim().toUpperCase();
    if (no) seen.set(no, (seen.get(no) ?? 0) + 1);
  }
  const duplicates = new Set([...seen].filter(([, n]) => n > 1).map(([no]) => no));
  const malformed = new Set(
    entries
      .map((e) => e.serviceProviderNo.trim().toUpperCase())
      .filter((no) => no && !PROVIDER_NO.test(no)),
  );
  return { duplicates, malformed };
}

/** The typed refund multiplied by the percent, in fen rounded half up; null when not shown. */
export function estimatedReversalMinor(amountMinor: string | null, percent: string): string | null {
  const bps = parsePercentToBps(percent);
  if (amountMinor === null || bps === null || BigInt(amountMinor) <= 0n) return null;
  return ((BigInt(amountMinor) * BigInt(bps) + 5000n) / 10000n).toString();
}

export type RatesCheck =
  | { ok: true; rates: { serviceProviderNo: string; rateBps: number }[] }
  | { ok: false; text: string };

export function validateRates(entries: readonly RateEntry[]): RatesCheck {
  if (entries.length === 0) return { ok: false, text: RATES_MISSING };
  const rates: { serviceProviderNo: string; rateBps: number }[] = [];
  for (const e of entries) {
    const no = e.serviceProviderNo.trim().toUpperCase();
    const bps = parsePercentToBps(e.percent);
    if (!PROVIDER_NO.test(no) || bps === null) return { ok: false, text: RATES_MALFORMED };
    rates.push({ serviceProviderNo: no, rateBps: bps });
  }
  if (new Set(rates.map((r) => r.serviceProviderNo)).size !== rates.length) {
    return { ok: false, text: RATES_DUPLICATE };
  }
  return { ok: true, rates };
}
