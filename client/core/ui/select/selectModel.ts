import type { ReactNode } from 'react';

export interface SelectOption {
  value: string;
  label: string;
  description?: string;
  /** A short mark after the label ("老板指定"). */
  badge?: string;
  icon?: ReactNode;
  disabled?: boolean;
  /** false: a parent that only expands when pressed. */
  selectable?: boolean;
  children?: SelectOption[];
}

export interface VisibleRow {
  option: SelectOption;
  /** Position in the whole tree, depth first; stable while the options stay the same. */
  index: number;
  depth: number;
  parent: string | null;
  hasChildren: boolean;
  expanded: boolean;
  disabled: boolean;
  selectable: boolean;
}

export function isSelectable(option: SelectOption): boolean {
  return option.selectable !== false && option.disabled !== true;
}

/** Every option of the tree with its parent, depth first. */
export function flattenAll(
  options: readonly SelectOption[],
): { option: SelectOption; parent: string | null; depth: number }[] {
  const all: { option: SelectOption; parent: string | null; depth: number }[] = [];
  const walk = (list: readonly SelectOption[], parent: string | null, depth: number) => {
    for (const option of list) {
      all.push({ option, parent, depth });
      if (option.children?.length) walk(option.children, option.value, depth + 1);
    }
  };
  walk(options, null, 0);
  return all;
}

export function findOption(
  options: readonly SelectOption[],
  value: string,
): SelectOption | undefined {
  return flattenAll(options).find((entry) => entry.option.value === value)?.option;
}

/** Values of the parents above each of `values`, so a chosen child is shown unfolded. */
export function ancestorsOf(
  options: readonly SelectOption[],
  values: readonly string[],
): Set<string> {
  const parentOf = new Map(flattenAll(options).map((e) => [e.option.value, e.parent]));
  const found = new Set<string>();
  for (const value of values) {
    let parent = parentOf.get(value) ?? null;
    while (parent !== null && !found.has(parent)) {
      found.add(parent);
      parent = parentOf.get(parent) ?? null;
    }
  }
  return found;
}

/**
 * The rows shown: by the operator's expansion, or while searching the options whose label
 * contains the search (any case) together with their parents, all unfolded.
 */
export function visibleRows(
  options: readonly SelectOption[],
  expanded: ReadonlySet<string>,
  search: string,
): VisibleRow[] {
  const needle = search.trim().toLocaleLowerCase();
  const rows: VisibleRow[] = [];
  let index = 0;
  const walk = (
    list: readonly SelectOption[],
    parent: string | null,
    depth: number,
    shown: boolean,
  ): boolean => {
    let anyKept = false;
    for (const option of list) {
      const myIndex = index++;
      const hasChildren = (option.children?.length ?? 0) > 0;
      const row: VisibleRow = {
        option,
        index: myIndex,
        depth,
        parent,
        hasChildren,
        expanded: needle ? true : expanded.has(option.value),
        disabled: option.disabled === true,
        selectable: isSelectable(option),
      };
      if (needle) {
        const at = rows.length;
        const selfMatch = option.label.toLocaleLowerCase().includes(needle);
        const childMatch =
          hasChildren && walk(option.children ?? [], option.value, depth + 1, true);
        if (selfMatch || childMatch) {
          rows.splice(at, 0, row);
          anyKept = true;
        }
      } else {
        if (shown) rows.push(row);
        if (hasChildren)
          walk(option.children ?? [], option.value, depth + 1, shown && row.expanded);
      }
    }
    return anyKept;
  };
  walk(options, null, 0, true);
  return rows;
}

/** Index in `rows` of the next enabled row from `from` in `direction`, wrapping; -1 when none. */
export function nextEnabled(rows: readonly VisibleRow[], from: number, direction: 1 | -1): number {
  const n = rows.length;
  for (let step = 1; step <= n; step += 1) {
    const i = (((from + direction * step) % n) + n) % n;
    if (!rows[i]?.disabled) return i;
  }
  return -1;
}

export function firstEnabled(rows: readonly VisibleRow[]): number {
  return rows.findIndex((row) => !row.disabled);
}

export function lastEnabled(rows: readonly VisibleRow[]): number {
  for (let i = rows.length - 1; i >= 0; i -= 1) if (!rows[i]?.disabled) return i;
  return -1;
}

export const TYPE_AHEAD_MS = 500;

/** Collects letters typed within 500 ms of each other into one prefix. */
export class TypeAhead {
  private text = '';
  private last = -Infinity;

  push(key: string, at: number = Date.now()): string {
    this.text = at - this.last <= TYPE_AHEAD_MS ? this.text + key : key;
    this.last = at;
    return this.text;
  }
}

/** The first enabled row whose label begins with `prefix` (any case); -1 when none. */
export function findByPrefix(rows: readonly VisibleRow[], prefix: string): number {
  const wanted = prefix.toLocaleLowerCase();
  return rows.findIndex(
    (row) => !row.disabled && row.option.label.toLocaleLowerCase().startsWith(wanted),
  );
}
