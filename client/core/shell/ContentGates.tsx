import { Loader2 } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { getHost } from '@/core/host';
import { sharedDictionaries } from '@/core/dictionaries';
import {
  accounts,
  clearReadCache,
  permissionStore,
  usePermissions,
  useSession,
} from '@/core/session';
import { returnToLogin } from '@/core/session/handoff';
import { logDiagnostic } from '@/core/diagnostics';
import { MainWindowClose } from './CloseDialog';

function Frame({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-slate-50 p-8 text-center dark:bg-slate-950">
      {children}
    </div>
  );
}

function Spinner({ text }: { text: string }) {
  return (
    <Frame>
      <Loader2 className="h-6 w-6 animate-spin text-primary" aria-hidden />
      <p role="status" className="text-sm text-slate-600 dark:text-slate-300">
        {text}
      </p>
    </Frame>
  );
}

function errorText(error: unknown): string | null {
  if (error instanceof Error && error.message.trim()) return error.message;
  return null;
}

/** Signs out (a failed call still clears the session locally) and shows the sign-in window. */
export async function leaveToLogin(message?: string): Promise<void> {
  permissionStore.reset();
  sharedDictionaries.reset();
  clearReadCache();
  await returnToLogin(getHost(), message);
}

/**
 * Keeps the main window's content hidden until a session exists and its permission codes
 * and label dictionaries are loaded. Closing the window asks "关闭主窗口？" in every state.
 */
export function ContentGates({ children }: { children: ReactNode }) {
  return (
    <MainWindowClose>
      <Gates>{children}</Gates>
    </MainWindowClose>
  );
}

function Gates({ children }: { children: ReactNode }) {
  const session = useSession();
  const permissions = usePermissions();
  const dictionaries = useSyncExternalStore(
    sharedDictionaries.subscribe,
    sharedDictionaries.getSnapshot,
  );
  const [action, setAction] = useState<'reloading' | 'leaving' | null>(null);

  useEffect(() => {
    if (session && dictionaries.status === 'idle') {
      sharedDictionaries
        .ensureFresh()
        .catch((error: unknown) => logDiagnostic('dictionaries', error));
    }
  }, [session, dictionaries.status]);

  if (!session) return <Spinner text="正在恢复窗口…" />;

  const dictionariesLoaded = dictionaries.loadedAt !== null;
  if (permissions.status === 'ready' && dictionariesLoaded) return <>{children}</>;

  const failed =
    permissions.status === 'error' || (dictionaries.status === 'error' && !dictionariesLoaded);
  if (!failed && action === null) return <Spinner text="系统资源加载中…" />;

  const reload = async () => {
    setAction('reloading');
    await Promise.allSettled([permissionStore.load(true), sharedDictionaries.reload()]);
    setAction(null);
  };
  const switchAccount = async () => {
    setAction('leaving');
    await accounts.signOut().catch(() => undefined);
    try {
      await leaveToLogin();
    } catch (error) {
      logDiagnostic('session', error);
    }
    setAction(null);
  };

  if (action === 'reloading') return <Spinner text="正在重新加载系统资源…" />;
  if (action === 'leaving') return <Spinner text="正在返回登录窗口…" />;

  const message =
    (permissions.status === 'error' ? permissions.error : null) ??
    errorText(dictionaries.error) ??
    '无法加载系统资源，请稍后重试';
  return (
    <Frame>
      <p className="text-base font-medium text-slate-900 dark:text-slate-100">系统资源加载失败</p>
      <p role="alert" className="text-sm text-slate-600 dark:text-slate-300">
        {message}
      </p>
      <div className="flex gap-2">
        <button
          type="button"
          onClick={() => void reload()}
          className="h-9 rounded-ui bg-primary px-4 text-sm font-medium text-primary-foreground hover:bg-primary-hover"
        >
          重新加载
        </button>
        <button
          type="button"
          onClick={() => void switchAccount()}
          className="h-9 rounded-ui border border-slate-300 px-4 text-sm text-slate-700 hover:bg-slate-100 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
        >
          使用其他账号
        </button>
      </div>
    </Frame>
  );
}
