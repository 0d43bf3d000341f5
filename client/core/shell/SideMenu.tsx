import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import {
  ChevronDown,
  ChevronRight,
  ClipboardList,
  Home,
  Package,
  Settings,
  ShieldCheck,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { useState } from 'react';
import { Link, useLocation } from 'react-router';
import { usePermissions, useSession } from '@/core/session';
import { AccountMenu } from './AccountMenu';
import { buildMenu, expandedByDefault, type MenuGroupNode, type MenuPage } from './menu';
import type { MenuGroupId } from './routeTable';
import { dragWindowFrom } from './windowDrag';

const GROUP_ICONS: Record<MenuGroupId, LucideIcon> = {
  'catalog-management': Package,
  'order-operations': ClipboardList,
  'finance-operations': Wallet,
  'permission-management': ShieldCheck,
  'system-management': Settings,
};

// The operator's expand and collapse choices last while the window lives.
const expandChoices = new Map<string, boolean>();

function PageLink({
  page,
  depth,
  collapsed,
}: {
  page: MenuPage;
  depth: number;
  collapsed?: boolean;
}) {
  const Icon = depth === 0 ? Home : null;
  return (
    <Link
      to={page.path}
      aria-current={page.active ? 'page' : undefined}
      title={collapsed ? page.label : undefined}
      className={`flex h-8 items-center gap-2 rounded-ui pr-2 text-sm transition-colors ${
        page.active
          ? 'bg-primary-soft font-medium text-primary'
          : 'text-slate-600 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-300 dark:hover:bg-slate-800 dark:hover:text-white'
      } ${collapsed ? 'justify-center px-0' : ''}`}
      style={collapsed ? undefined : { paddingLeft: 10 + depth * 14 }}
    >
      {Icon && <Icon className="h-4 w-4 shrink-0" aria-hidden />}
      {collapsed ? (
        <span className="sr-only">{page.label}</span>
      ) : (
        <span className="truncate">{page.label}</span>
      )}
    </Link>
  );
}

function Toggle({
  id,
  label,
  open,
  onToggle,
  depth,
  icon: Icon,
  highlighted,
}: {
  id: string;
  label: string;
  open: boolean;
  onToggle(id: string, open: boolean): void;
  depth: number;
  icon?: LucideIcon;
  highlighted: boolean;
}) {
  return (
    <button
      type="button"
      aria-expanded={open}
      onClick={() => onToggle(id, !open)}
      className={`flex h-8 w-full items-center gap-2 rounded-ui pr-2 text-left text-sm hover:bg-slate-100 dark:hover:bg-slate-800 ${
        highlighted ? 'text-slate-900 dark:text-white' : 'text-slate-500 dark:text-slate-400'
      } ${depth === 0 ? 'font-medium' : ''}`}
      style={{ paddingLeft: 10 + depth * 14 }}
    >
      {Icon && <Icon className="h-4 w-4 shrink-0" aria-hidden />}
      <span className="flex-1 truncate">{label}</span>
      {open ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
    </button>
  );
}

function CollapsedGroup({ group }: { group: MenuGroupNode }) {
  const Icon = GROUP_ICONS[group.id];
  const pages = group.entries.flatMap((e) => (e.kind === 'page' ? [e] : e.items));
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        aria-label={group.label}
        title={group.label}
        className={`flex h-8 w-full items-center justify-center rounded-ui hover:bg-slate-100 dark:hover:bg-slate-800 ${
          group.holdsActive ? 'bg-primary-soft text-primary' : 'text-slate-500 dark:text-slate-400'
        }`}
      >
        <Icon className="h-4 w-4" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          side="right"
          align="start"
          sideOffset={8}
          className="z-[70] min-w-[180px] rounded-ui border border-slate-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-900"
        >
          <DropdownMenu.Label className="px-2 py-1 text-xs text-slate-400">
            {group.label}
          </DropdownMenu.Label>
          {pages.map((page) => (
            <DropdownMenu.Item key={page.path} asChild>
              <Link
                to={page.path}
                className={`block rounded px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800 ${
                  page.active ? 'text-primary' : 'text-slate-700 dark:text-slate-200'
                }`}
              >
                {page.label}
              </Link>
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export function SideMenu({ collapsed }: { collapsed: boolean }) {
  const { pathname } = useLocation();
  const permissions = usePermissions();
  const session = useSession();
  const model = buildMenu(permissions, session?.user, pathname);
  const [, rerender] = useState(0);
  const choose = (id: string, open: boolean) => {
    expandChoices.set(id, open);
    rerender((n) => n + 1);
  };
  const isOpen = (id: string, byDefault: boolean) => expandChoices.get(id) ?? byDefault;

  return (
    <aside
      className={`flex h-full shrink-0 flex-col border-r border-slate-200 bg-white transition-[width] dark:border-slate-800 dark:bg-slate-900 ${
        collapsed ? 'w-14' : 'w-60'
      }`}
      onMouseDown={dragWindowFrom}
    >
      <div
        className={`flex h-14 shrink-0 items-center gap-2 ${collapsed ? 'justify-center' : 'px-4'}`}
      >
        <span className="flex h-8 w-8 items-center justify-center rounded-ui bg-primary text-sm font-bold text-primary-foreground">
          岚
        </span>
        {!collapsed && (
          <span className="leading-tight">
            <span className="block text-sm font-semibold text-slate-900 dark:text-white">
              岚澈电竞
            </span>
            <span className="block text-xs text-slate-500 dark:text-slate-400">管理后台</span>
          </span>
        )}
      </div>
      <nav aria-label="管理菜单" className="flex-1 space-y-0.5 overflow-y-auto px-2 pb-3">
        {model.topLevel.map((page) => (
          <PageLink key={page.path} page={page} depth={0} collapsed={collapsed} />
        ))}
        {model.groups.map((group) =>
          collapsed ? (
            <CollapsedGroup key={group.id} group={group} />
          ) : (
            <div key={group.id} role="group" aria-label={group.label}>
              <Toggle
                id={group.id}
                label={group.label}
                icon={GROUP_ICONS[group.id]}
                depth={0}
                open={isOpen(group.id, expandedByDefault(group))}
                onToggle={choose}
                highlighted={group.holdsActive}
              />
              {isOpen(group.id, expandedByDefault(group)) &&
                group.entries.map((entry) =>
                  entry.kind === 'page' ? (
                    <PageLink key={entry.path} page={entry} depth={1} />
                  ) : (
                    <div key={entry.id} role="group" aria-label={entry.label}>
                      <Toggle
                        id={entry.id}
                        label={entry.label}
                        depth={1}
                        open={isOpen(entry.id, expandedByDefault(entry))}
                        onToggle={choose}
                        highlighted={entry.holdsActive}
                      />
                      {isOpen(entry.id, expandedByDefault(entry)) &&
                        entry.items.map((page) => (
                          <PageLink key={page.path} page={page} depth={2} />
                        ))}
                    </div>
                  ),
                )}
            </div>
          ),
        )}
      </nav>
      <AccountMenu collapsed={collapsed} />
    </aside>
  );
}
