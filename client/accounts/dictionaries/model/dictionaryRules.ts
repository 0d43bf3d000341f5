// Dictionary administration: the checks of the definition, item and extra-data forms, and the
// sort values of new and reordered items.
import type { DictionaryItem } from './types';

export const AUDIENCES = ['PUBLIC', 'OWNER', 'SERVICE_PROVIDER', 'ADMIN'] as const;

const CODE = /^[A-Z][A-Z0-9_]{1,63}$/;
const VALUE = /^[A-Z][A-Z0-9_]{0,79}$/;
const COLOR = /^#[0-9A-F]{6}$/;
const CHINESE = /[\u4e00-\u9fff]/;
const WHOLE = /^\d+$/;

const length = (text: string) => [...text.trim()].length;

export type ExtraCheck = { value: Record<string, unknown> } | { problem: string };

/** The extra-data text as the object it stands for, or the first problem with it. */
export function checkExtra(text: string): ExtraCheck {
  if (text.trim() === '') return { value: {} };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { problem: '扩展数据不是有效的 JSON 格式' };
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    return { problem: '扩展数据必须是标准的 JSON 对象' };
  }
  const compact = JSON.stringify(parsed);
  const size = new TextEncoder().encode(compact).length;
  if (size > 4096) return { problem: `扩展数据大小为 ${size} 字节，不能超过 4096 字节` };
  const folded = compact.toLowerCase();
  if (folded.includes('<script') || folded.includes('javascript:')) {
    return { problem: '扩展数据包含不安全脚本内容（已拦截）' };
  }
  return { value: parsed as Record<string, unknown> };
}

/** Extra data as shown and edited: indented by two spaces. */
export const extraText = (extra: Record<string, unknown>) => JSON.stringify(extra, null, 2);

export interface DefinitionForm {
  code: string;
  name: string;
  description: string;
  audiences: readonly string[];
  sortOrder: string;
  reason: string;
}

function sortOrderProblem(text: string) {
  return WHOLE.test(text.trim()) ? null : '排序值必须是大于等于 0 的整数';
}

function reasonProblem(text: string) {
  return length(text) < 5 ? '请填写至少 5 个字的变更原因' : null;
}

/** The first failing check of the definition form; the code only when creating. */
export function definitionProblem(form: DefinitionForm, creating: boolean): string | null {
  if (creating && !CODE.test(form.code.trim().toUpperCase())) {
    return '编码需以大写字母开头，仅含大写字母、数字和下划线，长度 2-64 位';
  }
  const name = length(form.name);
  if (name < 1 || name > 80) return '字典名称需填写 1-80 个字';
  if (length(form.description) > 1000) return '说明最多 1000 个字';
  if (form.audiences.length === 0) return '请至少选择一个可见调用面';
  return sortOrderProblem(form.sortOrder) ?? reasonProblem(form.reason);
}

export interface ItemForm {
  value: string;
  label: string;
  description: string;
  color: string;
  sortOrder: string;
  extra: string;
  reason: string;
}

/** The first failing check of the item form; the value only when creating. */
export function itemProblem(form: ItemForm, creating: boolean): string | null {
  if (creating && !VALUE.test(form.value.trim())) {
    return '字典值需以大写字母开头，仅含大写字母、数字和下划线，共 1-80 位';
  }
  const label = form.label.trim();
  if (length(label) < 1 || length(label) > 80 || !CHINESE.test(label)) {
    return '中文名称需填写 1-80 个字，并至少包含一个中文字符';
  }
  if (length(form.description) > 1000) return '字典项说明最多 1000 个字';
  if (form.color.trim() !== '' && !COLOR.test(form.color.trim())) {
    return '颜色必须使用标准的 6 位十六进制色值，例如 #3B82F6';
  }
  const sort = sortOrderProblem(form.sortOrder);
  if (sort) return sort;
  const extra = checkExtra(form.extra);
  if ('problem' in extra) return extra.problem;
  return reasonProblem(form.reason);
}

/** A new item's sort value: the largest existing one + 10, or 0 for the first item. */
export function newItemSortOrder(items: readonly DictionaryItem[]): number {
  return items.length === 0 ? 0 : Math.max(...items.map((item) => item.sortOrder)) + 10;
}

/** Swaps the item at `index` with its neighbour; unchanged at either end. */
export function moveItem<T>(items: readonly T[], index: number, direction: -1 | 1): T[] {
  const target = index + direction;
  if (target < 0 || target >= items.length) return [...items];
  const next = [...items];
  [next[index], next[target]] = [next[target] as T, next[index] as T];
  return next;
}

/** What "保存排序" sends: every item in the shown order with 0, 10, 20, …. */
export function reorderPayload(items: readonly Pick<DictionaryItem, 'value'>[]) {
  return items.map((item, position) => ({ value: item.value, sortOrder: position * 10 }));
}

/** The colour field as typed: upper-cased, at most 7 characters. */
export const typedColor = (text: string) => text.toUpperCase().slice(0, 7);
export const validColor = (text: string) => COLOR.test(text);
