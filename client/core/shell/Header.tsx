import { Copy, Minus, PanelLeft, Square, X } from 'lucide-react';
import { Fragment, useEffect, useState } from 'react';
import { Link, useLocation } from 'react-router';
import { getHost } from '@/core/host';
import { message } from '@/core/ui/message';
import { HeaderActivitySlot, HeaderUpdateSlot } from './headerSlots';
import { buildBreadcrumbs } from './menu';
import { CommandPalette } from './palette';
import { dragWindowFrom } from './windowDrag';

function Breadcrumbs() {
  const { pathname } = useLocation();
  const trail = buildBreadcrumbs(pathname);
  return (
    <nav aria-label="面包屑" className="min-w-0">
      <ol className="flex items-center gap-1.5 truncate text-sm">
        {trail.map((item, i) => (
          <Fragment key={`${i}-${item.label}`}>
            {i > 0 && (
              <li aria-hidden className="text-slate-300 dark:text-slate-600">
                /
              </li>
            )}
            <li
              className={
                i === trail.length - 1
                  ? 'font-medium text-slate-900 dark:text-slate-100'
                  : 'text-slate-500 dark:text-slate-400'
              }
            >
              {item.to ? (
                <Link to={item.to} className="hover:text-primary">
                  {item.label}
                </Link>
              ) : (
                item.label
              )}
            </li>
          </Fragment>
        ))}
      </ol>
    </nav>
  );
}

function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const read = () => {
      getHost()
        .window()
        .isMaximized()
        .then(setMaximized)
        .catch(() => undefined);
    };
    read();
    window.addEventListener('resize', read);
    return () => window.removeEventListener('resize', read);
  }, []);
  return maximized;
}

const windowButton =
  'inline-flex h-8 w-8 items-center justify-center rounded-ui text-slate-500 hover:bg-slate-100 hover:text-slate-900 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white';

export function Header({ onToggleMenu, onClose }: { onToggleMenu(): void; onClose(): void }) {
  const maximized = useMaximized();
  const toggleMaximize = () => {
    getHost()
      .window()
      .toggleMaximize()
      .catch(() => message.error('无法切换窗口显示模式'));
  };
  return (
    <header
      className="flex h-14 shrink-0 items-center gap-3 border-b border-slate-200 bg-white px-3 dark:border-slate-800 dark:bg-slate-900"
      onMouseDown={dragWindowFrom}
    >
      <button
        type="button"
        aria-label="切换管理菜单"
        title="切换管理菜单"
        onClick={onToggleMenu}
        className={windowButton}
      >
        <PanelLeft className="h-4 w-4" />
      </button>
      <Breadcrumbs />
      <div className="ml-auto flex items-center gap-1">
        <CommandPalette />
        <HeaderUpdateSlot />
        <HeaderActivitySlot />
        <span className="mx-1 h-5 w-px bg-slate-200 dark:bg-slate-700" aria-hidden />
        <button
          type="button"
          aria-label="最小化主窗口"
          title="最小化主窗口"
          className={windowButton}
          onClick={() =>
            void getHost()
              .window()
              .minimize()
              .catch(() => message.error('无法最小化主窗口'))
          }
        >
          <Minus className="h-4 w-4" />
        </button>
        <button
          type="button"
          aria-label={maximized ? '还原主窗口' : '最大化主窗口'}
          title={maximized ? '还原主窗口' : '最大化主窗口'}
          className={windowButton}
          onClick={toggleMaximize}
        >
          {maximized ? <Copy className="h-3.5 w-3.5" /> : <Square className="h-3.5 w-3.5" />}
        </button>
        <button
          type="button"
          aria-label="关闭主窗口"
          title="关闭主窗口"
          className={`${windowButton} hover:bg-red-600 hover:text-white`}
          onClick={onClose}
        >
          <X className="h-4 w-4" />
        </button>
      </div>
    </header>
  );
}
