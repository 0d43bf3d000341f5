// The command palette: Ctrl+K or the header's search button opens one field and one list of
// the screens, intents and business numbers the operator may open, all by keyboard.
import { Command } from 'cmdk';
import { Loader2, Search } from 'lucide-react';
import {
  memo,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { useLocation, useNavigate } from 'react-router';
import { logDiagnostic } from '@/core/diagnostics';
import { orderSearchState } from '@/core/jumpList/controller';
import { usePermissions, useSession } from '@/core/session';
import { message } from '@/core/ui/message';
import { layer } from '@/core/ui/tokens';
import { findRoute, pathTo } from '../routeTable';
import { paletteOrderLookup } from './orderLookup';
import {
  openableScreens,
  paletteList,
  type PaletteAccess,
  type PaletteEntry,
} from './paletteEntries';
import { readRecentScreens, rememberScreen, withVisit } from './recentScreens';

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

// Rows only change with the list; opening and closing leave them alone.
const EntryRow = memo(function EntryRow({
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
});

/**
 * cmdk reads the selection for the field's aria-activedescendant before it redraws a changed
 * list, so after typing it names no option (or the previous one), and it does not follow a
 * selection set from outside (the reset on closing); keep the field and the list on the option
 * that is shown as selected, so that screen readers announce the right one.
 */
function useAnnouncedSelection(root: RefObject<HTMLDivElement | null>) {
  useEffect(() => {
    const element = root.current;
    if (!element) return;
    const sync = () => {
      const id = element.querySelector('[cmdk-item][aria-selected="true"]')?.id;
      for (const owner of element.querySelectorAll('[cmdk-input], [cmdk-list]')) {
        if (id && owner.getAttribute('aria-activedescendant') !== id) {
          owner.setAttribute('aria-activedescendant', id);
        } else if (!id && owner.hasAttribute('aria-activedescendant')) {
          owner.removeAttribute('aria-activedescendant');
        }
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

const PaletteBody = memo(function PaletteBody({
  open,
  access,
  recentPaths,
  onOpen,
}: {
  open: boolean;
  access: PaletteAccess;
  recentPaths: readonly string[];
  /** Closes the palette after a choice; `keepFocus` leaves focus to the opened screen. */
  onOpen(keepFocus: boolean): void;
}) {
  const navigate = useNavigate();
  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState('');
  const [lookingUp, setLookingUp] = useState<string | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useAnnouncedSelection(root);
  // A lookup answers only the opening it was asked in.
  const opening = useRef(0);

  // Each opening starts afresh: empty field, first option selected, list at the top. Reset on
  // closing and kept so while hidden (the recent screens change meanwhile), so that opening
  // only reveals the palette.
  const [shownBefore, setShownBefore] = useState(open);
  if (open !== shownBefore) {
    setShownBefore(open);
    if (!open) {
      setQuery('');
      setLookingUp(null);
    }
  }
  useEffect(() => {
    if (open) return;
    opening.current += 1;
    if (list.current) list.current.scrollTop = 0;
  }, [open]);
  useEffect(
    () => () => {
      opening.current += 1;
    },
    [],
  );

  const { recent, results } = useMemo(
    () => paletteList(query, access, recentPaths),
    [query, access, recentPaths],
  );
  const first = (recent[0] ?? results[0])?.id ?? '';
  if (!open && query === '' && selected !== first) setSelected(first);

  const openOrder = useCallback(
    (orderNo: string) => {
      const find = paletteOrderLookup();
      if (!find) return;
      const asked = opening.current;
      setLookingUp(orderNo);
      find(orderNo).then(
        (order) => {
          if (asked !== opening.current) return;
          onOpen(false);
          void navigate(pathTo('/order-operations/orders/:orderId', { orderId: order.documentId }));
        },
        (error: unknown) => {
          if (asked !== opening.current) return;
          setLookingUp(null);
          if (error instanceof Error && error.message) message.error(error.message);
          else logDiagnostic('command-palette-order-lookup', error);
        },
      );
    },
    [navigate, onOpen],
  );

  const choose = useCallback(
    (entry: PaletteEntry) => {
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
    },
    [lookingUp, navigate, onOpen, openOrder],
  );

  return (
    <Command
      ref={root}
      label="搜索页面与订单"
      value={selected}
      onValueChange={setSelected}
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
      <Command.List
        ref={list}
        aria-label="可打开的页面与订单"
        className="min-h-0 overflow-y-auto overscroll-contain p-2"
      >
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
});

/** Starts `task` once the page has nothing else to do (or after a moment where it cannot say). */
function whenIdle(task: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(task, { timeout: 2000 });
    return () => window.cancelIdleCallback(handle);
  }
  const handle = window.setTimeout(task, 500);
  return () => window.clearTimeout(handle);
}

/** The header's search button and the palette it opens; also records the screens visited. */
export function CommandPalette() {
  const [open, setOpen] = useState(false);
  // Mounting the dialog and its rows costs this web view far more than a frame, most of it in
  // inserting the nodes, while showing laid-out nodes again is cheap. So the palette is built
  // once the shell is idle (or on the first Ctrl+K before that) and from then on only shown and
  // hidden: hidden, it is invisible, inert and out of the accessibility tree.
  const [built, setBuilt] = useState(false);
  useEffect(() => whenIdle(() => setBuilt(true)), []);
  // Where focus was before opening, given back on closing unless the opened screen took it.
  const returnFocusTo = useRef<HTMLElement | null>(null);
  const keepFocus = useRef(false);
  const openPalette = () => {
    const focused = document.activeElement;
    returnFocusTo.current = focused instanceof HTMLElement ? focused : null;
    keepFocus.current = false;
    setBuilt(true);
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

  const visited = useMemo(() => {
    const route = findRoute(pathname);
    return route && OPENABLE.has(route.path) ? route.path : null;
  }, [pathname]);
  // The list as it stands once this visit is recorded, so that the hidden palette already
  // shows it when opened.
  const recentPaths = useMemo(() => {
    if (adminId === null) return [];
    const stored = readRecentScreens(window.localStorage, adminId);
    return visited ? withVisit(stored, visited) : stored;
  }, [adminId, visited]);
  useEffect(() => {
    if (adminId !== null && visited) rememberScreen(window.localStorage, adminId, visited);
  }, [visited, adminId]);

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

  const onOpen = useCallback((keep: boolean) => {
    keepFocus.current = keep;
    setOpen(false);
  }, []);

  const dialog = useRef<HTMLDivElement>(null);
  const wasOpen = useRef(false);
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (open) {
      wasOpen.current = true;
      element.querySelector<HTMLInputElement>('[cmdk-input]')?.focus();
      return;
    }
    if (!wasOpen.current) return;
    wasOpen.current = false;
    // An intent's screen places focus where the intent asks.
    if (!keepFocus.current && returnFocusTo.current?.isConnected) returnFocusTo.current.focus();
    else if (element.contains(document.activeElement))
      (document.activeElement as HTMLElement).blur();
  }, [open]);

  const onDialogKeyDown = (event: ReactKeyboardEvent) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      setOpen(false);
    } else if (event.key === 'Tab') {
      // The field is the only stop; focus stays in the palette.
      event.preventDefault();
    }
  };
  const titleId = useId();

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
      {built &&
        createPortal(
          <div
            style={open ? undefined : { visibility: 'hidden' }}
            aria-hidden={open ? undefined : true}
            inert={!open}
          >
            <div
              className={`fixed inset-0 bg-slate-950/30 ${layer.overlay}`}
              onPointerDown={(event) => {
                event.preventDefault();
                setOpen(false);
              }}
            />
            <div
              ref={dialog}
              // Only an open palette is a dialog: the hidden one stays built but is no dialog to
              // anyone looking for the one on screen.
              role={open ? 'dialog' : undefined}
              aria-modal={open ? 'true' : undefined}
              aria-labelledby={titleId}
              onKeyDown={onDialogKeyDown}
              className={`fixed left-1/2 top-[12vh] ${layer.dialog} w-[min(640px,calc(100vw-32px))] -translate-x-1/2 overflow-hidden rounded-ui border border-slate-200 bg-white shadow-2xl dark:border-slate-700 dark:bg-slate-900`}
            >
              <h2 id={titleId} className="sr-only">
                命令面板
              </h2>
              <PaletteBody open={open} access={access} recentPaths={recentPaths} onOpen={onOpen} />
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
