// What the command palette offers: the screens of the route table the operator may open, the
// jump-list intents, and the business numbers typed into its field.
import PinyinMatch from 'pinyin-match';
import { passesJumpListRule, jumpListRoutes } from '@/core/jumpList/actions';
import type { PermissionSet } from '@/core/session/permissions';
import type { AdminUser } from '@/core/session/sessionStore';
import { allowed } from '../access';
import {
  MENU_GROUPS,
  MENU_SUB_GROUPS,
  ROUTES,
  findRoute,
  routeTitle,
  type RouteEntry,
} from '../routeTable';

const ORDERS_PATH = '/order-operations/orders';
const ORDER_DETAIL_PATH = '/order-operations/orders/:orderId';
export const FOCUS_ORDER_SEARCH = 'focus-order-search';

interface EntryBase {
  /** Unique within one list; also cmdk's value. */
  id: string;
  label: string;
  /** Menu group, sub-group and parent screen, outermost first. */
  groupPath: readonly string[];
}

export type PaletteEntry =
  | (EntryBase & { kind: 'screen'; path: string })
  | (EntryBase & { kind: 'intent'; path: string; intent: string })
  | (EntryBase & { kind: 'order'; orderNo: string })
  | (EntryBase & { kind: 'orders-of'; path: string });

export interface PaletteAccess {
  permissions: PermissionSet;
  user: AdminUser | null | undefined;
}

/** Group labels above a route: its group and sub-group, or those of its breadcrumb parent. */
export function groupPathOf(route: RouteEntry, routes: readonly RouteEntry[] = ROUTES): string[] {
  if (route.breadcrumb) {
    const parent = findRoute(route.breadcrumb.parentPath, routes);
    return parent ? [...groupPathOf(parent, routes), routeTitle(parent)] : [];
  }
  const path: string[] = [];
  const group = MENU_GROUPS.find((g) => g.id === route.menu?.groupId);
  if (group) path.push(group.label);
  const sub = MENU_SUB_GROUPS.find((s) => s.id === route.menu?.parentId);
  if (sub) path.push(sub.label);
  return path;
}

/** Screens that can be opened as they are: in the menu or under a parent, no path parameter. */
export function openableScreens(routes: readonly RouteEntry[] = ROUTES): RouteEntry[] {
  return routes.filter(
    (route) =>
      (route.menu || route.breadcrumb) && !route.path.split('/').some((s) => s.startsWith(':')),
  );
}

/** The screens and intents the operator may open, in route-table order. */
export function staticEntries(
  access: PaletteAccess,
  routes: readonly RouteEntry[] = ROUTES,
): PaletteEntry[] {
  const entries: PaletteEntry[] = openableScreens(routes)
    .filter((route) => allowed(route, access.permissions, access.user))
    .map((route) => ({
      kind: 'screen',
      id: `screen:${route.path}`,
      label: routeTitle(route),
      groupPath: groupPathOf(route, routes),
      path: route.path,
    }));
  if (access.permissions.status !== 'ready') return entries;
  for (const route of jumpListRoutes(routes)) {
    const intent = route.windowsJumpList.navigationIntent;
    if (intent !== FOCUS_ORDER_SEARCH || !passesJumpListRule(route, access.permissions)) continue;
    entries.push({
      kind: 'intent',
      id: `intent:${intent}`,
      label: '按订单编号搜索',
      groupPath: [...groupPathOf(route, routes), routeTitle(route)],
      path: route.path,
      intent,
    });
  }
  return entries;
}

const OWNER_NO = /^V\d{5,}$/i;
const PROVIDER_NO = /^D\d{5,}$/i;
// Order numbers are letters then digits ("KR202612011000"); at least six digits keep words and
// short numbers out.
const ORDER_NO = /^[A-Za-z]{0,8}\d{6,}[A-Za-z0-9_-]*$/;

export type NumberShape = 'owner' | 'provider' | 'order' | null;

export function numberShape(text: string): NumberShape {
  const t = text.trim();
  if (OWNER_NO.test(t)) return 'owner';
  if (PROVIDER_NO.test(t)) return 'provider';
  if (ORDER_NO.test(t)) return 'order';
  return null;
}

/** Entries for a typed business number, when the operator may read orders. */
export function numberEntries(
  query: string,
  access: PaletteAccess,
  routes: readonly RouteEntry[] = ROUTES,
): PaletteEntry[] {
  const detail = findRoute(ORDER_DETAIL_PATH, routes);
  if (!detail || !allowed(detail, access.permissions, access.user)) return [];
  const text = query.trim();
  const groupPath = ['订单运营', '订单管理'];
  switch (numberShape(text)) {
    case 'order':
      return [
        { kind: 'order', id: `order:${text}`, label: `打开订单 ${text}`, groupPath, orderNo: text },
      ];
    case 'owner': {
      const no = text.toUpperCase();
      const path = `${ORDERS_PATH}?ownerNo=${encodeURIComponent(no)}`;
      return [
        { kind: 'orders-of', id: `owner:${no}`, label: `老板 ${no} 的订单`, groupPath, path },
      ];
    }
    case 'provider': {
      const no = text.toUpperCase();
      const path = `${ORDERS_PATH}?serviceProviderNo=${encodeURIComponent(no)}`;
      return [
        { kind: 'orders-of', id: `provider:${no}`, label: `打手 ${no} 的订单`, groupPath, path },
      ];
    }
    default:
      return [];
  }
}

/**
 * How well an entry answers the query; 0 leaves it out. Its label first (text, then pinyin
 * such as "ddgl" or "dingdan"), then its group path, then its address.
 */
export function matchScore(entry: PaletteEntry, query: string): number {
  const q = query.trim().toLocaleLowerCase('zh-CN');
  if (!q) return 1;
  const label = entry.label.toLocaleLowerCase('zh-CN');
  if (label.startsWith(q)) return 100;
  if (label.includes(q)) return 90;
  const pinyin = PinyinMatch.match(entry.label, q);
  if (pinyin) return pinyin[0] === 0 ? 80 : 70;
  if (entry.groupPath.some((g) => g.toLocaleLowerCase('zh-CN').includes(q))) return 50;
  if (entry.groupPath.some((g) => PinyinMatch.match(g, q))) return 40;
  if ('path' in entry && entry.path.toLowerCase().includes(q)) return 20;
  return 0;
}

/** The entries answering a query, best first; equal scores keep the route-table order. */
export function searchEntries(entries: readonly PaletteEntry[], query: string): PaletteEntry[] {
  return entries
    .map((entry, index) => ({ entry, index, score: matchScore(entry, query) }))
    .filter((row) => row.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((row) => row.entry);
}

/**
 * The list shown for the field's text: the typed number's entry, then matching screens and
 * intents; with an empty field the recent screens (still allowed) come first.
 */
export function paletteList(
  query: string,
  access: PaletteAccess,
  recentPaths: readonly string[],
  routes: readonly RouteEntry[] = ROUTES,
): { recent: PaletteEntry[]; results: PaletteEntry[] } {
  const entries = staticEntries(access, routes);
  if (query.trim() === '') {
    const byPath = new Map(entries.flatMap((e) => (e.kind === 'screen' ? [[e.path, e]] : [])));
    const recent = recentPaths.flatMap((path) => byPath.get(path) ?? []);
    const shown = new Set<PaletteEntry>(recent);
    return { recent, results: entries.filter((e) => !shown.has(e)) };
  }
  return {
    recent: [],
    results: [...numberEntries(query, access, routes), ...searchEntries(entries, query)],
  };
}
