// The permission snapshot of a role being edited: normalisation, toggles, templates and the
// filtered tree. Every function returns a new selection in catalogue order.
import type { PermissionDefinition, RoleTemplate } from './types';

const MANAGE = '.manage';
const READ = '.read';

const readOf = (key: string) => key.slice(0, -MANAGE.length) + READ;
const manageOf = (key: string) => key.slice(0, -READ.length) + MANAGE;

/**
 * Manage implies read: each chosen ".manage" key adds its ".read" key when the catalogue has it;
 * the result is the catalogue's keys in catalogue order, unknown keys dropped.
 */
export function normalisePermissionSelection(
  keys: Iterable<string>,
  catalog: readonly PermissionDefinition[],
): string[] {
  const known = new Set(catalog.map((p) => p.key));
  const chosen = new Set<string>();
  for (const key of keys) {
    if (!known.has(key)) continue;
    chosen.add(key);
    if (key.endsWith(MANAGE) && known.has(readOf(key))) chosen.add(readOf(key));
  }
  return catalog.filter((p) => chosen.has(p.key)).map((p) => p.key);
}

function find(catalog: readonly PermissionDefinition[], key: string) {
  return catalog.find((p) => p.key === key);
}

/** Checks or unchecks one key; unchecking a ".read" key also unchecks its ".manage" key. */
export function togglePermission(
  selection: readonly string[],
  key: string,
  checked: boolean,
  catalog: readonly PermissionDefinition[],
): string[] {
  const permission = find(catalog, key);
  if (!permission?.available) return [...selection];
  const next = new Set(selection);
  if (checked) {
    next.add(key);
  } else {
    next.delete(key);
    if (key.endsWith(READ)) {
      const manage = manageOf(key);
      if (find(catalog, manage)?.available) next.delete(manage);
    }
  }
  return normalisePermissionSelection(next, catalog);
}

/** The group's permissions a toggle may change. */
export function availableInGroup(catalog: readonly PermissionDefinition[], group: string) {
  return catalog.filter((p) => p.group === group && p.available);
}

/** True when every available permission of the group is checked (the toggle then clears). */
export function groupFullyChosen(
  selection: readonly string[],
  catalog: readonly PermissionDefinition[],
  group: string,
): boolean {
  const available = availableInGroup(catalog, group);
  const chosen = new Set(selection);
  return available.length > 0 && available.every((p) => chosen.has(p.key));
}

/** "全选本组" checks the group's available keys; "清空本组" unchecks them (with the read rule). */
export function toggleGroup(
  selection: readonly string[],
  catalog: readonly PermissionDefinition[],
  group: string,
): string[] {
  const available = availableInGroup(catalog, group);
  if (groupFullyChosen(selection, catalog, group)) {
    let next = [...selection];
    for (const p of available) next = togglePermission(next, p.key, false, catalog);
    return next;
  }
  return normalisePermissionSelection([...selection, ...available.map((p) => p.key)], catalog);
}

export interface TemplateChoice {
  codes: string[];
  keys: string[];
}

/**
 * Checking a template records its code and merges its available keys; unchecking removes the
 * code only and keeps the keys it brought.
 */
export function toggleTemplate(
  current: TemplateChoice,
  template: RoleTemplate,
  checked: boolean,
  catalog: readonly PermissionDefinition[],
): TemplateChoice {
  if (!checked) {
    return { codes: current.codes.filter((c) => c !== template.code), keys: [...current.keys] };
  }
  const availableKeys = new Set(catalog.filter((p) => p.available).map((p) => p.key));
  const added = template.permissions
    .filter((p) => p.available && availableKeys.has(p.key))
    .map((p) => p.key);
  return {
    codes: current.codes.includes(template.code)
      ? current.codes
      : [...current.codes, template.code],
    keys: normalisePermissionSelection([...current.keys, ...added], catalog),
  };
}

export interface PermissionGroupView {
  group: string;
  permissions: PermissionDefinition[];
  /** Selected among the shown permissions of the group. */
  selectedCount: number;
  shownCount: number;
}

/**
 * The tree as shown: the search matches name, key, description or group ignoring case;
 * "仅看已生效" keeps the selected keys. Groups follow their first permission in the catalogue.
 */
export function permissionTree(
  catalog: readonly PermissionDefinition[],
  selection: readonly string[],
  search: string,
  onlySelected: boolean,
): PermissionGroupView[] {
  const needle = search.trim().toLowerCase();
  const chosen = new Set(selection);
  const groups = new Map<string, PermissionDefinition[]>();
  for (const p of catalog) {
    if (onlySelected && !chosen.has(p.key)) continue;
    if (
      needle &&
      ![p.name, p.key, p.description, p.group].some((text) => text.toLowerCase().includes(needle))
    ) {
      continue;
    }
    const list = groups.get(p.group) ?? [];
    list.push(p);
    groups.set(p.group, list);
  }
  return [...groups].map(([group, permissions]) => ({
    group,
    permissions,
    selectedCount: permissions.filter((p) => chosen.has(p.key)).length,
    shownCount: permissions.length,
  }));
}

export const isManageKey = (key: string) => key.endsWith(MANAGE);
