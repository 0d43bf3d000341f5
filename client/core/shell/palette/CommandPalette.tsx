// The command palette: Ctrl+K or the header's search button opens one field and one list of
// the screens, intents and business numbers the operator may open, all by keyboard.
import * as Dialog from '@radix-ui/react-dialog';
import { Command } from 'cmdk';
import { Loader2, Search } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { logDiagnostic } from '@/core/diagnostics';
import { orderSearchState } from '@/core/jumpList/controller';
import { usePermissions, useSession } from '@/core/session';
import { message } from '@/core/ui/message';
import { findRoute, pathTo } from '../routeTable';
import { paletteOrderLookup } from './orderLookup';
import {
  openableScreens,
  paletteList,
  type PaletteAccess,
  type PaletteEntry,
} from './paletteEntries';
import { readRecentScreens, rememberScreen } from './recentScreens';

export const PALETTE_BUTTON_LABEL = '搜索页面与订单（Ctrl+K）';
const OPENABLE = new Set(openableScreens().map((route) => route.path));

let intentSequence = 0;

function isPaletteShortcut(event: KeyboardEvent): boolean {
  return (
    (event.ctrlKey || event.metaKey) &&
    !event.altKey &&
    !event.shiftKey &&
    event.key.toLowerCase() === 'k'
  );
}

function EntryRow({
  entry,
  onSelect,
}: {
  entry: PaletteEntry;
  onSelect(entry: PaletteEntry): void;
}) {
  return (
    <Command.Item
      value={entry.id}
      onSelect={() => onSelect(entry)}
      className="flex cursor-pointer items-center justify-between gap-3 rounded-ui px-3 py-2 text-sm text-slate-700 data-[selected=true]:bg-primary-soft data-[selected=true]:text-primary dark:text-slate-200"
    >
      <span className="truncate font-medium">{entry.label}</span>
      {entry.groupPath.length > 0 && (
        <span className="shrink-0 truncate text-xs text-slate-400 dark:text-slate-500">
          {entry.groupPath.join(' / ')}
        </span>
      )}
    </Command.Item>
  );
}

/**
 * cmdk reads the selection for the field's aria-activedescendant before it redraws a changed
 * list, so after typing it names no option (or the previous one); keep it on the option that is
 * shown as selected, so that screen readers announce the right one.
 */
function useAnnouncedSelection(root: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const element = root.current;
    if (!element) return;
    const sync = () => {
      const field = element.querySelector('[cmdk-input]');
      const id = element.querySelector('[cmdk-item][aria-selected="true"]')?.id;
      if (!field) return;
      if (id && field.getAttribute('aria-activedescendant') !== id) {
        field.setAttribute('aria-activedescendant', id);
      } else if (!id && field.hasAttribute('aria-activedescendant')) {
        field.removeAttribute('aria-activedescendant');
      }
    };
    const observer = new MutationObserver(sync);
    observer.observe(element, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-selected', 'aria-activedescendant'],
    });
    sync();
    return () => observer.disconnect();
  }, [root]);
}

function PaletteBody({
  access,
  adminId,
  onOpen,
}: {
  access: PaletteAccess;
  adminId: string | number | null;
  /** Closes the palette after a choice; `keepFocus` leaves focus to the opened screen. */
  onOpen(keepFocus: boolean): void;
}) {
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const [lookingUp, setLookingUp] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  useAnnouncedSelection(root);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const recentPaths = useMemo(
    () => (adminId === null ? [] : readRecentScreens(window.localStorage, adminId)),
    [adminId],
  );
  const { recent, results } = useMemo(
    () => paletteList(query, access, recentPaths),
    [query, access, recentPaths],
  );

  const openOrder = (orderNo: string) => {
    const find = paletteOrderLookup();
    if (!find) return;
    setLookingUp(orderNo);
    find(orderNo).then(
      (order) => {
        if (!alive.current) return;
        onOpen(false);
        void navigate(pathTo('/order-operations/orders/:orderId', { orderId: order.documentId }));
      },
      (error: unknown) => {
        if (!alive.current) return;
        setLookingUp(null);
        if (error instanceof Error && error.message) message.error(error.message);
        else logDiagnostic('command-palette-order-lookup', error);
      },
    );
  };

  const choose = (entry: PaletteEntry) => {
    if (lookingUp) return;
    switch (entry.kind) {
      case 'order':
        openOrder(entry.orderNo);
        return;
      case 'intent':
        intentSequence += 1;
        onOpen(true);
        void navigate(entry.path, { state: orderSearchState(`palette-${intentSequence}`) });
        return;
      default:
        onOpen(false);
        void navigate(entry.path);
    }
  };

  return (
    <Command
      ref={root}
      label="搜索页面与订单"
      // The order is ours (best first); the list selects its first entry on every change.
      shouldFilter={false}
      vimBindings={false}
      className="flex max-h-[min(70vh,520px)] flex-col [&_[cmdk-group-heading]]:px-3 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:text-slate-500"
    >
      <div className="flex items-center gap-2 border-b border-slate-200 px-3 dark:border-slate-700">
        {lookingUp ? (
          <Loader2 className="h-4 w-4 shrink-0 animate-spin text-slate-400" aria-hidden />
        ) : (
          <Search className="h-4 w-4 shrink-0 text-slate-400" aria-hidden />
        )}
        <Command.Input
          value={query}
          onValueChange={setQuery}
          readOnly={lookingUp !== null}
          placeholder="输入页面名称、拼音首字母或订单编号"
          className="h-12 min-w-0 flex-1 bg-transparent text-sm text-slate-900 outline-none placeholder:text-slate-400 dark:text-slate-100"
        />
      </div>
      {lookingUp && (
        <p role="status" className="px-4 pt-3 text-xs text-slate-500 dark:text-slate-400">
          正在查找订单 {lookingUp}…
        </p>
      )}
      <Command.List aria-label="可打开的页面与订单" className="min-h-0 overflow-y-auto p-2">
        <Command.Empty className="px-3 py-6 text-center text-sm text-slate-500 dark:text-slate-400">
          没有匹配的页面
        </Command.Empty>
        {recent.length > 0 && (
          <Command.Group heading="最近访问">
            {recent.map((entry) => (
              <EntryRow key={entry.id} entry={entry} onSelect={choose} />
            ))}
          </Command.Group>
        )}
        {results.length > 0 && (
          <Command.Group heading={query.trim() ? '搜索结果' : '全部页面'}>
            {results.map((entry) => (
              <EntryRow key={entry.id} entry={entry} onSelect={choose} />
            ))}
          </Command.Group>
        )}
      </Command.List>
    </Command>
  );
}

/** The header's search button and the palette it opens; also records the screens visited. */
export function CommandPalette() {
  const [open, setOpen] = useState(false);
  // Where focus was before opening, given back on closing unless the opened screen took it.
  const returnFocusTo = useRef<HTMLElement | null>(null);
  const keepFocus = useRef(false);
  const openPalette = () => {
    const focused = document.activeElement;
    returnFocusTo.current = focused instanceof HTMLElement ? focused : null;
    keepFocus.current = false;
    setOpen(true);
  };
  const { pathname } = useLocation();
  const session = useSession();
  const permissions = usePermissions();
  const adminId = session?.user?.id ?? null;
  const access = useMemo<PaletteAccess>(
    () => ({ permissions, user: session?.user }),
    [permissions, session?.user],
  );

  useEffect(() => {
    if (adminId === null) return;
    const route = findRoute(pathname);
    if (route && OPENABLE.has(route.path)) rememberScreen(window.localStorage, adminId, route.path);
  }, [pathname, adminId]);

  const openRef = useRef(open);
  useEffect(() => {
    openRef.current = open;
  }, [open]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isPaletteShortcut(event)) return;
      event.preventDefault();
      if (openRef.current) setOpen(false);
      else openPalette();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const onOpen = (keep: boolean) => {
    keepFocus.current = keep;
    setOpen(false);
  };

  return (
    <>
      <button
        type="button"
        aria-label={PALETTE_BUTTON_LABEL}
        title={PALETTE_BUTTON_LABEL}
        onClick={openPalette}
        className="inline-flex h-8 items-center gap-2 rounded-ui border border-slate-200 px-2.5 text-xs text-slate-500 hover:bg-slate-100 hover:text-slate-900 dark:border-slate-700 dark:text-slate-400 dark:hover:bg-slate-800 dark:hover:text-white"
      >
        <Search className="h-3.5 w-3.5" aria-hidden />
        <span className="hidden md:inline">搜索</span>
        <kbd className="hidden font-sans text-[10px] text-slate-400 md:inline">Ctrl K</kbd>
      </button>
      <Dialog.Root open={open} onOpenChange={(next) => (next ? openPalette() : setOpen(false))}>
        <Dialog.Portal>
          <Dialog.Overlay className="fixed inset-0 z-50 bg-slate-950/30" />
          <Dialog.Content
            aria-describedby={undefined}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              // An intent's screen has placed focus where the intent asks.
              if (!keepFocus.current && returnFocusTo.current?.isConnected) {
                returnFocusTo.current.focus();
              }
            }}
            className="fixed left-1/2 top-[12vh] z-50 w-[min(640px,calc(100vw-32px))] -translate-x-1/2 overflow-hidden rounded-ui border border-slate-200 bg-white shadow-2xl dark:border-slate-700 dark:bg-slate-900"
          >
            <Dialog.Title className="sr-only">命令面板</Dialog.Title>
            <PaletteBody access={access} adminId={adminId} onOpen={onOpen} />
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </>
  );
}
