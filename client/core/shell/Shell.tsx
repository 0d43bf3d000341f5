import { useEffect, useState } from 'react';
import { Outlet } from 'react-router';
import { getHost } from '@/core/host';
import { CloseDialog } from './CloseDialog';
import { Header } from './Header';
import { SideMenu } from './SideMenu';

/** The workspace: side menu, header and the current route's screen. */
export function Shell() {
  // The menu starts expanded whenever the window starts.
  const [collapsed, setCollapsed] = useState(false);
  const [closeOpen, setCloseOpen] = useState(false);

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

  useEffect(() => getHost().onCloseRequested(() => setCloseOpen(true)), []);

  return (
    <div className="flex h-full overflow-hidden bg-slate-50 dark:bg-slate-950">
      <SideMenu collapsed={collapsed} />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header
          onToggleMenu={() => setCollapsed((value) => !value)}
          onClose={() => setCloseOpen(true)}
        />
        <main className="min-h-0 flex-1 overflow-auto">
          <Outlet />
        </main>
      </div>
      {closeOpen && <CloseDialog open onOpenChange={setCloseOpen} />}
    </div>
  );
}
