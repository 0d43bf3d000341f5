import { useEffect, useSyncExternalStore } from 'react';
import { Outlet } from 'react-router';
import { useOpenCloseDialog } from './CloseDialog';
import { Header } from './Header';
import { SideMenu } from './SideMenu';

// The menu starts expanded whenever the window starts; its state then lives with the window,
// across sign-outs.
let menuCollapsed = false;
const menuListeners = new Set<() => void>();
const subscribeMenu = (listener: () => void) => {
  menuListeners.add(listener);
  return () => {
    menuListeners.delete(listener);
  };
};
const setCollapsed = (update: (collapsed: boolean) => boolean) => {
  menuCollapsed = update(menuCollapsed);
  for (const listener of [...menuListeners]) listener();
};

/** The workspace: side menu, header and the current route's screen. */
export function Shell() {
  const collapsed = useSyncExternalStore(subscribeMenu, () => menuCollapsed);
  const openCloseDialog = useOpenCloseDialog();

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'b') {
        event.preventDefault();
        setCollapsed((value) => !value);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="flex h-full overflow-hidden bg-slate-50 dark:bg-slate-950">
      <SideMenu collapsed={collapsed} />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header onToggleMenu={() => setCollapsed((value) => !value)} onClose={openCloseDialog} />
        <main className="min-h-0 flex-1 overflow-auto">
          <Outlet />
        </main>
      </div>
    </div>
  );
}
