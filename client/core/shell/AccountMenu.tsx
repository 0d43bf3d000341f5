import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { LogOut, Palette, UserRound } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { accounts, displayName, useSession } from '@/core/session';
import { message } from '@/core/ui/message';
import { ConfirmDialog } from './ConfirmDialog';
import { leaveToLogin } from './ContentGates';
import { ThemeDialog } from './ThemeDialog';

/** The account at the foot of the side menu: theme settings and sign-out. */
export function AccountMenu({ collapsed }: { collapsed: boolean }) {
  const session = useSession();
  const user = session?.user;
  const name = displayName(user);
  const email = typeof user?.email === 'string' && user.email ? user.email : '未读取到登录账号';
  const [themeOpen, setThemeOpen] = useState(false);
  const [signOutOpen, setSignOutOpen] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const rolesAsked = useRef(false);

  // A user record without roles is read again once, so role-based screens can decide.
  const hasRoles = Array.isArray(user?.roles);
  useEffect(() => {
    if (!session || hasRoles || rolesAsked.current) return;
    rolesAsked.current = true;
    accounts.loadMe().catch(() => message.warning('无法读取当前管理员岗位，请重新登录后重试'));
  }, [session, hasRoles]);

  const signOut = async () => {
    setSigningOut(true);
    try {
      await accounts.signOut();
    } catch {
      message.warning('服务端会话退出失败，本地登录状态已清除');
    }
    try {
      await leaveToLogin();
    } catch {
      message.error('无法返回登录窗口，请重新启动应用');
    }
    setSigningOut(false);
    setSignOutOpen(false);
  };

  return (
    <div className="shrink-0 border-t border-slate-200 p-2 dark:border-slate-800">
      <DropdownMenu.Root>
        <DropdownMenu.Trigger
          aria-label={`打开账号菜单，当前账号：${name}`}
          className={`flex w-full items-center gap-2 rounded-ui p-1.5 text-left hover:bg-slate-100 dark:hover:bg-slate-800 ${
            collapsed ? 'justify-center' : ''
          }`}
        >
          <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-primary-soft text-primary">
            <UserRound className="h-4 w-4" aria-hidden />
          </span>
          {!collapsed && (
            <span className="min-w-0 leading-tight">
              <span className="block truncate text-sm font-medium text-slate-900 dark:text-white">
                {name}
              </span>
              <span className="block truncate text-xs text-slate-500 dark:text-slate-400">
                {email}
              </span>
            </span>
          )}
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content
            side="top"
            align="start"
            sideOffset={6}
            className="z-[70] min-w-[200px] rounded-ui border border-slate-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-900"
          >
            <DropdownMenu.Item
              onSelect={() => setThemeOpen(true)}
              className="flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-sm text-slate-700 outline-none data-[highlighted]:bg-slate-100 dark:text-slate-200 dark:data-[highlighted]:bg-slate-800"
            >
              <Palette className="h-4 w-4" aria-hidden />
              主题配置
            </DropdownMenu.Item>
            <DropdownMenu.Item
              onSelect={() => setSignOutOpen(true)}
              className="flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-sm text-red-600 outline-none data-[highlighted]:bg-red-50 dark:text-red-400 dark:data-[highlighted]:bg-red-950"
            >
              <LogOut className="h-4 w-4" aria-hidden />
              退出登录
            </DropdownMenu.Item>
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
      <ThemeDialog open={themeOpen} onOpenChange={setThemeOpen} />
      <ConfirmDialog
        open={signOutOpen}
        onOpenChange={setSignOutOpen}
        title="确认退出登录？"
        description="退出后将返回登录窗口，需要重新验证账号和密码。"
        confirmLabel="退出登录"
        busyLabel="正在退出…"
        destructive
        busy={signingOut}
        onConfirm={() => void signOut()}
      />
    </div>
  );
}
