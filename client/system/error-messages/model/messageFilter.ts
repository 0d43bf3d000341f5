import { putText, type AppliedQuery } from '@/core/list';
import type { ErrorType } from '../api';

export type CustomizedFilter = 'ALL' | 'true' | 'false';

export interface MessageFilter {
  keyword: string;
  customized: CustomizedFilter;
}

export const DEFAULT_MESSAGE_FILTER: MessageFilter = { keyword: '', customized: 'ALL' };

export const CUSTOMIZED_OPTIONS: readonly { value: CustomizedFilter; label: string }[] = [
  { value: 'ALL', label: '全部文案' },
  { value: 'true', label: '仅已覆盖' },
  { value: 'false', label: '仅代码默认' },
];

export function applyMessageFilter(filter: MessageFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  if (filter.customized !== 'ALL') query.customized = filter.customized;
  return query;
}

/** Types whose name, code or description holds the search, case-insensitively. */
export function matchingTypes(types: readonly ErrorType[], search: string): ErrorType[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return [...types];
  return types.filter((t) =>
    [t.name, t.type, t.description].some((text) => text.toLowerCase().includes(needle)),
  );
}

/** The type to show: the selected one while it is listed, else the first. */
export function selectedType(types: readonly ErrorType[], selected: string | null): string | null {
  if (selected && types.some((t) => t.type === selected)) return selected;
  return types[0]?.type ?? null;
}
