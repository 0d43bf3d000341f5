// Building the side menu and the breadcrumb trail from the route table.
import type { PermissionSet } from '@/core/session/permissions';
import type { AdminUser } from '@/core/session/sessionStore';
import { allowed } from './access';
import {
  HOME_PATH,
  MENU_GROUPS,
  MENU_SUB_GROUPS,
  ROUTES,
  findRoute,
  routeTitle,
  type MenuGroupId,
  type MenuSubGroupId,
  type RouteEntry,
} from './routeTable';

export interface MenuPage {
  kind: 'page';
  path: string;
  label: string;
  order: number;
  active: boolean;
}

export interface MenuSubGroupNode {
  kind: 'subgroup';
  id: MenuSubGroupId;
  label: string;
  order: number;
  items: MenuPage[];
  holdsActive: boolean;
}

export interface MenuGroupNode {
  id: MenuGroupId;
  label: string;
  entries: (MenuPage | MenuSubGroupNode)[];
  holdsActive: boolean;
}

export interface MenuModel {
  topLevel: MenuPage[];
  groups: MenuGroupNode[];
  activePath: string | null;
}

/** The kept route with the longest path equal to the current path or a prefix of it + "/". */
export function activeMenuPath(paths: readonly string[], currentPath: string): string | null {
  let best: string | null = null;
  for (const path of paths) {
    if (currentPath === path || currentPath.startsWith(`${path}/`)) {
      if (best === null || path.length > best.length) best = path;
    }
  }
  return best;
}

export function buildMenu(
  permissions: PermissionSet,
  user: AdminUser | null | undefined,
  currentPath: string,
  routes: readonly RouteEntry[] = ROUTES,
): MenuModel {
  const kept = routes
    .filter((route) => route.menu && allowed(route, permissions, user))
    .sort((a, b) => (a.menu?.order ?? 0) - (b.menu?.order ?? 0));
  const activePath = activeMenuPath(
    kept.map((route) => route.path),
    currentPath,
  );
  const page = (route: RouteEntry): MenuPage => ({
    kind: 'page',
    path: route.path,
    label: route.menu?.label ?? '',
    order: route.menu?.order ?? 0,
    active: route.path === activePath,
  });

  const topLevel = kept.filter((route) => !route.menu?.groupId).map(page);
  const groups: MenuGroupNode[] = [];
  for (const group of [...MENU_GROUPS].sort((a, b) => a.order - b.order)) {
    const inGroup = kept.filter((route) => route.menu?.groupId === group.id);
    const entries: (MenuPage | MenuSubGroupNode)[] = inGroup
      .filter((route) => !route.menu?.parentId)
      .map(page);
    for (const sub of MENU_SUB_GROUPS.filter((s) => s.groupId === group.id)) {
      const items = inGroup.filter((route) => route.menu?.parentId === sub.id).map(page);
      if (items.length === 0) continue;
      entries.push({
        kind: 'subgroup',
        id: sub.id,
        label: sub.label,
        order: sub.order,
        items,
        holdsActive: items.some((item) => item.active),
      });
    }
    if (entries.length === 0) continue;
    // Stable sort: at equal order a page (listed first) stays before a sub-group.
    entries.sort((a, b) => a.order - b.order);
    groups.push({
      id: group.id,
      label: group.label,
      entries,
      holdsActive: entries.some((e) => (e.kind === 'page' ? e.active : e.holdsActive)),
    });
  }
  return { topLevel, groups, activePath };
}

/** Whether a group or sub-group is open before the operator has chosen. */
export function expandedByDefault(
  node: Pick<MenuGroupNode, 'id'> | Pick<MenuSubGroupNode, 'id' | 'kind' | 'holdsActive'>,
): boolean {
  if ('kind' in node) return node.id === 'configuration-domains' || node.holdsActive;
  return node.id !== 'catalog-management';
}

export interface BreadcrumbItem {
  label: string;
  /** Present for the items that are links. */
  to?: string;
}

export function buildBreadcrumbs(
  currentPath: string,
  routes: readonly RouteEntry[] = ROUTES,
): BreadcrumbItem[] {
  if (currentPath === HOME_PATH) return [{ label: '首页' }];
  const trail: BreadcrumbItem[] = [{ label: '首页', to: HOME_PATH }];
  const route = findRoute(currentPath, routes);
  if (!route) return [...trail, { label: '当前页面' }];
  const parent = route.breadcrumb
    ? routes.find((candidate) => candidate.path === route.breadcrumb?.parentPath)
    : undefined;
  const placed = route.menu ?? parent?.menu;
  const group = MENU_GROUPS.find((g) => g.id === placed?.groupId);
  if (group) trail.push({ label: group.label });
  const sub = MENU_SUB_GROUPS.find((s) => s.id === placed?.parentId);
  if (sub) trail.push({ label: sub.label });
  if (parent) trail.push({ label: routeTitle(parent), to: parent.path });
  trail.push({ label: routeTitle(route) });
  return trail;
}
