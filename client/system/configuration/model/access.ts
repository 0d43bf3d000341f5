// The access overview: the admin's domains in schema order, their category, and the filters.
import { DOMAINS } from '../../configuration-schema';
import type { DomainRecord } from '../api';
import { categoryOf } from './navigation';

export interface AccessRow {
  record: DomainRecord;
  code: string;
  categoryId: string;
  categoryLabel: string;
  editable: boolean;
  keyCount: number;
}

const SCHEMA_ORDER = DOMAINS.map((d) => d.code);

export function accessRows(
  items: readonly DomainRecord[],
  canManage: (code: string) => boolean,
): AccessRow[] {
  return items
    .filter((record) => typeof record.domainCode === 'string')
    .map((record) => {
      const code = record.domainCode!;
      const category = categoryOf(code);
      return {
        record,
        code,
        categoryId: category?.id ?? '',
        categoryLabel: category?.label ?? '',
        editable: canManage(code),
        keyCount: Object.keys(record.settings ?? {}).length,
      };
    })
    .sort((a, b) => SCHEMA_ORDER.indexOf(a.code) - SCHEMA_ORDER.indexOf(b.code));
}

export interface AccessFilter {
  category: string; // "" for all
  search: string;
  permission: 'all' | 'editable' | 'readOnly';
}

export const DEFAULT_ACCESS_FILTER: AccessFilter = { category: '', search: '', permission: 'all' };

export function matchesSearch(row: AccessRow, search: string): boolean {
  const text = search.trim().toLowerCase();
  if (!text) return true;
  return [row.record.name, row.code, row.record.description].some((v) =>
    (v ?? '').toLowerCase().includes(text),
  );
}

export function filterRows(
  rows: readonly AccessRow[],
  filter: AccessFilter,
  skip?: keyof AccessFilter,
): AccessRow[] {
  return rows.filter(
    (row) =>
      (skip === 'category' || !filter.category || row.categoryId === filter.category) &&
      (skip === 'search' || matchesSearch(row, filter.search)) &&
      (skip === 'permission' ||
        filter.permission === 'all' ||
        (filter.permission === 'editable') === row.editable),
  );
}

export function filterIsSet(filter: AccessFilter): boolean {
  return filter.category !== '' || filter.search.trim() !== '' || filter.permission !== 'all';
}
