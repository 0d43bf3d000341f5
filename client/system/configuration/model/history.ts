// The history list's filter and how its cells read.
import type { AppliedQuery } from '@/core/list';

export interface HistoryFilter {
  domainCode: string;
}

export const DEFAULT_HISTORY_FILTER: HistoryFilter = { domainCode: '' };

export const HISTORY_PAGE_SIZES = [10, 20, 50, 100] as const;

export function applyHistoryFilter(filter: HistoryFilter): AppliedQuery {
  return filter.domainCode ? { domainCode: filter.domainCode } : {};
}

const two = (n: number) => String(n).padStart(2, '0');

/** "2026/12/01 08:00:05" in the device's zone, 24-hour; "—" when unparsable. */
export function historyTime(iso: string | null | undefined): string {
  const t = iso ? Date.parse(iso) : Number.NaN;
  if (Number.isNaN(t)) return '—';
  const d = new Date(t);
  return `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}
