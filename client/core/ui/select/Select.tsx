import * as Popover from '@radix-ui/react-popover';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import { Check, ChevronDown, ChevronRight, Search, X } from 'lucide-react';
import {
  useCallback,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import {
  accentText,
  fieldSurface,
  focusRing,
  layer,
  mutedText,
  popupSurface,
  radius,
} from '../tokens';
import {
  ancestorsOf,
  findByPrefix,
  findOption,
  firstEnabled,
  lastEnabled,
  nextEnabled,
  TypeAhead,
  visibleRows,
  type SelectOption,
  type VisibleRow,
} from './selectModel';

export const SELECT_PLACEHOLDER = '请选择';
export const NO_MATCH_TEXT = '没有匹配的选项';
const MAX_TAGS = 3;
/** From this many rows on only the rows in view are drawn (a provider list runs to thousands). */
export const WINDOWED_FROM = 100;
// Windowed rows have fixed heights: one line of label, and one of description when it has one.
const ROW_HEIGHT = 32;
const ROW_WITH_DESCRIPTION_HEIGHT = 48;
const LIST_MAX_HEIGHT = 320;
const rowHeight = (row: VisibleRow | undefined) =>
  row?.option.description ? ROW_WITH_DESCRIPTION_HEIGHT : ROW_HEIGHT;

interface CommonProps {
  options: readonly SelectOption[];
  placeholder?: string;
  searchable?: boolean;
  clearable?: boolean;
  disabled?: boolean;
  invalid?: boolean;
  id?: string;
  /** Visible label drawn above the control. */
  label?: string;
  /** Accessible name when there is no visible label. */
  'aria-label'?: string;
  className?: string;
  /** Shown in the open list when there are no options at all (before any search). */
  emptyText?: string;
}

export interface SingleSelectProps extends CommonProps {
  multiple?: false;
  value: string | null;
  onChange: (value: string | null) => void;
}

export interface MultiSelectProps extends CommonProps {
  multiple: true;
  value: readonly string[];
  onChange: (value: string[]) => void;
  /** false: the chosen labels joined by "、" instead of removable tags. */
  tags?: boolean;
}

export type SelectProps = SingleSelectProps | MultiSelectProps;

type CloseReason = 'escape' | 'tab' | 'choice' | 'outside';

export function Select(props: SelectProps) {
  const {
    options,
    placeholder = SELECT_PLACEHOLDER,
    searchable = false,
    clearable = false,
    disabled = false,
  } = props;
  const { multiple, value } = props;
  const chosen = useMemo<readonly string[]>(() => {
    if (multiple) return value as readonly string[];
    return typeof value === 'string' && value !== '' ? [value] : [];
  }, [multiple, value]);
  const chosenSet = useMemo(() => new Set(chosen), [chosen]);

  const baseId = useId();
  const listId = `${baseId}-list`;
  const labelId = `${baseId}-label`;
  const optionId = (row: VisibleRow) => `${baseId}-option-${row.index}`;

  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<Set<string>>(() => ancestorsOf(options, chosen));
  // Tracked by value so expanding, collapsing and searching never move it to another option.
  const [activeValue, setActiveValue] = useState<string | null>(null);
  const anchorRef = useRef<HTMLDivElement>(null);
  const comboRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const closeReason = useRef<CloseReason | null>(null);
  const typeAhead = useRef(new TypeAhead());

  const rows = useMemo(() => visibleRows(options, expanded, search), [options, expanded, search]);
  const isTree = useMemo(() => options.some((o) => (o.children?.length ?? 0) > 0), [options]);
  const active =
    activeValue === null ? -1 : rows.findIndex((row) => row.option.value === activeValue);
  const activeRow = rows[active];
  const windowed = rows.length >= WINDOWED_FROM;
  const setActive = (index: number, from: readonly VisibleRow[] = rows) =>
    setActiveValue(from[index]?.option.value ?? null);

  const labels = chosen.map((value) => findOption(options, value)?.label ?? value);

  const openList = () => {
    if (disabled) return;
    const nextExpanded = new Set([...expanded, ...ancestorsOf(options, chosen)]);
    const nextRows = visibleRows(options, nextExpanded, '');
    const selectedAt = nextRows.findIndex(
      (row) => chosenSet.has(row.option.value) && !row.disabled,
    );
    setExpanded(nextExpanded);
    setSearch('');
    setActive(selectedAt >= 0 ? selectedAt : firstEnabled(nextRows), nextRows);
    setOpen(true);
  };

  const close = (reason: CloseReason) => {
    closeReason.current = reason;
    setOpen(false);
    setSearch('');
  };

  // Keep the active option in view as it moves (a windowed list scrolls by itself).
  useLayoutEffect(() => {
    if (!open || !activeRow || windowed) return;
    const node = document.getElementById(optionId(activeRow));
    node?.scrollIntoView?.({ block: 'nearest' });
  });

  const toggleExpanded = (value: string, to?: boolean) => {
    setExpanded((current) => {
      const next = new Set(current);
      const want = to ?? !next.has(value);
      if (want) next.add(value);
      else next.delete(value);
      return next;
    });
  };

  const choose = (row: VisibleRow | undefined) => {
    if (!row || row.disabled) return;
    if (!row.selectable) {
      if (row.hasChildren) toggleExpanded(row.option.value);
      return;
    }
    const value = row.option.value;
    if (props.multiple) {
      props.onChange(
        chosenSet.has(value) ? props.value.filter((v) => v !== value) : [...props.value, value],
      );
    } else {
      props.onChange(value);
      close('choice');
    }
  };

  const moveTo = (index: number) => {
    if (index >= 0) setActive(index);
  };

  const onListKey = (event: KeyboardEvent<HTMLElement>, inSearch: boolean) => {
    const key = event.key;
    switch (key) {
      case 'ArrowDown':
      case 'ArrowUp':
        event.preventDefault();
        moveTo(
          active < 0
            ? key === 'ArrowDown'
              ? firstEnabled(rows)
              : lastEnabled(rows)
            : nextEnabled(rows, active, key === 'ArrowDown' ? 1 : -1),
        );
        return;
      case 'Home':
      case 'End':
        if (inSearch) return;
        event.preventDefault();
        moveTo(key === 'Home' ? firstEnabled(rows) : lastEnabled(rows));
        return;
      case 'Enter':
        event.preventDefault();
        choose(activeRow);
        return;
      case ' ':
        if (inSearch) return;
        event.preventDefault();
        choose(activeRow);
        return;
      case 'ArrowRight':
        if (inSearch || !activeRow?.hasChildren) return;
        event.preventDefault();
        toggleExpanded(activeRow.option.value, true);
        return;
      case 'ArrowLeft': {
        if (inSearch || !activeRow) return;
        event.preventDefault();
        if (activeRow.hasChildren && activeRow.expanded) {
          toggleExpanded(activeRow.option.value, false);
        } else if (activeRow.parent !== null) {
          moveTo(rows.findIndex((row) => row.option.value === activeRow.parent));
        }
        return;
      }
      case 'Escape':
        event.preventDefault();
        close('escape');
        return;
      case 'Tab':
        // Close and let the browser move on from the control itself.
        close('tab');
        comboRef.current?.focus();
        return;
      default:
        if (inSearch || key.length !== 1 || event.ctrlKey || event.metaKey || event.altKey) return;
        if (key === ' ') return;
        event.preventDefault();
        moveTo(findByPrefix(rows, typeAhead.current.push(key)));
    }
  };

  const onComboKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    if (['ArrowDown', 'ArrowUp', 'Enter', ' '].includes(event.key)) {
      event.preventDefault();
      openList();
    }
  };

  const removeValue = (value: string) => {
    if (props.multiple) props.onChange(props.value.filter((v) => v !== value));
  };

  const clear = () => {
    if (props.multiple) props.onChange([]);
    else props.onChange(null);
  };

  const renderRow = (row: VisibleRow, i: number) => (
    <OptionRow
      key={row.option.value}
      id={optionId(row)}
      row={row}
      isTree={isTree}
      active={i === active}
      selected={chosenSet.has(row.option.value)}
      // A tree's levels have their own sizes; a flat list tells where each option stands in all.
      position={windowed && !isTree ? { at: i + 1, of: rows.length } : undefined}
      fixedHeight={windowed ? rowHeight(row) : undefined}
      onPointer={() => !row.disabled && setActive(i)}
      onChoose={() => {
        setActive(i);
        choose(row);
      }}
      onToggle={() => toggleExpanded(row.option.value)}
    />
  );

  const showTags = props.multiple && props.tags !== false;
  const summary = props.multiple ? (showTags ? '' : labels.join('、')) : (labels[0] ?? '');
  const shownTags = showTags ? chosen.slice(0, MAX_TAGS) : [];
  const more = showTags ? chosen.length - shownTags.length : 0;
  const name = props['aria-label'];

  return (
    <div className={`flex min-w-0 flex-col gap-1 ${props.className ?? ''}`}>
      {props.label ? (
        <span id={labelId} className="text-xs font-medium text-slate-600 dark:text-slate-300">
          {props.label}
        </span>
      ) : null}
      <Popover.Root
        open={open}
        onOpenChange={(next) => {
          if (!next) close('outside');
        }}
      >
        <Popover.Anchor asChild>
          <div
            ref={anchorRef}
            onClick={(event) => {
              if (event.target === event.currentTarget && !disabled) {
                if (open) close('outside');
                else openList();
              }
            }}
            className={`flex min-h-8 min-w-0 flex-wrap items-center gap-1 py-0.5 pl-1.5 pr-1 text-sm ${fieldSurface} ${
              props.invalid ? 'border-red-500 dark:border-red-500' : ''
            } ${disabled ? 'cursor-not-allowed opacity-60' : 'cursor-pointer'}`}
          >
            {shownTags.map((value, i) => (
              <span
                key={value}
                className="inline-flex max-w-[10rem] items-center gap-0.5 rounded bg-slate-100 py-px pl-1.5 pr-0.5 text-xs text-slate-700 dark:bg-slate-800 dark:text-slate-200"
              >
                <span className="truncate">{labels[i]}</span>
                {!disabled ? (
                  <button
                    type="button"
                    aria-label={`移除 ${labels[i]}`}
                    onClick={() => removeValue(value)}
                    className={`rounded p-px text-slate-400 hover:text-slate-700 dark:hover:text-slate-100 ${focusRing}`}
                  >
                    <X aria-hidden className="h-3 w-3" />
                  </button>
                ) : null}
              </span>
            ))}
            {more > 0 ? <span className={`text-xs ${mutedText}`}>+{more}</span> : null}
            <div
              ref={comboRef}
              id={props.id}
              role="combobox"
              tabIndex={disabled ? -1 : 0}
              aria-disabled={disabled || undefined}
              aria-invalid={props.invalid || undefined}
              aria-expanded={open}
              aria-haspopup={isTree ? 'tree' : 'listbox'}
              aria-controls={open ? listId : undefined}
              aria-labelledby={props.label ? labelId : undefined}
              aria-label={props.label ? undefined : name}
              onClick={() => (open ? close('outside') : openList())}
              onKeyDown={onComboKey}
              className={`min-w-[3rem] flex-1 truncate rounded px-1 py-0.5 ${focusRing}`}
            >
              {summary ? (
                <span>{summary}</span>
              ) : chosen.length === 0 ? (
                <span className={mutedText}>{placeholder}</span>
              ) : (
                <span className="sr-only">{labels.join('、')}</span>
              )}
            </div>
            {clearable && chosen.length > 0 && !disabled ? (
              <button
                type="button"
                aria-label="清空选择"
                onClick={clear}
                className={`rounded p-0.5 text-slate-400 hover:text-slate-700 dark:hover:text-slate-200 ${focusRing}`}
              >
                <X aria-hidden className="h-3.5 w-3.5" />
              </button>
            ) : null}
            <ChevronDown
              aria-hidden
              className={`pointer-events-none h-4 w-4 shrink-0 ${mutedText}`}
            />
          </div>
        </Popover.Anchor>
        <Popover.Portal>
          <Popover.Content
            align="start"
            sideOffset={4}
            onOpenAutoFocus={(event) => {
              event.preventDefault();
              (searchable ? searchRef.current : listRef.current)?.focus();
            }}
            onCloseAutoFocus={(event) => {
              // Tab has already placed the focus; the other closings return it to the control.
              event.preventDefault();
              if (closeReason.current !== 'tab' && closeReason.current !== 'outside')
                comboRef.current?.focus();
              closeReason.current = null;
            }}
            onEscapeKeyDown={(event) => {
              event.preventDefault();
              close('escape');
            }}
            onInteractOutside={(event) => {
              // A press on the control itself toggles the list through its own handler.
              if (anchorRef.current?.contains(event.target as Node)) event.preventDefault();
            }}
            style={{ width: 'var(--radix-popover-trigger-width)' }}
            className={`${layer.popup} flex max-h-[320px] flex-col overflow-hidden p-1 text-sm ${popupSurface}`}
          >
            {searchable ? (
              <div className="relative mb-1 shrink-0">
                <Search
                  aria-hidden
                  className={`absolute left-2 top-1/2 h-3.5 w-3.5 -translate-y-1/2 ${mutedText}`}
                />
                <input
                  ref={searchRef}
                  type="text"
                  aria-label="搜索选项"
                  placeholder="搜索选项"
                  role="searchbox"
                  aria-controls={listId}
                  aria-activedescendant={activeRow ? optionId(activeRow) : undefined}
                  value={search}
                  onChange={(event) => {
                    const text = event.target.value;
                    const found = visibleRows(options, expanded, text);
                    setSearch(text);
                    setActive(firstEnabled(found), found);
                  }}
                  onKeyDown={(event) => onListKey(event, true)}
                  className={`h-7 w-full border pl-7 pr-2 text-sm ${fieldSurface} ${focusRing}`}
                />
              </div>
            ) : null}
            <div
              ref={listRef}
              id={listId}
              role={isTree ? 'tree' : 'listbox'}
              tabIndex={searchable ? -1 : 0}
              aria-multiselectable={props.multiple || undefined}
              aria-labelledby={props.label ? labelId : undefined}
              aria-label={props.label ? undefined : name}
              aria-activedescendant={!searchable && activeRow ? optionId(activeRow) : undefined}
              onKeyDown={(event) => onListKey(event, false)}
              className="min-h-0 flex-1 overflow-y-auto outline-none"
            >
              {rows.length === 0 ? (
                <div role="presentation" className={`px-2 py-3 text-center text-xs ${mutedText}`}>
                  {options.length === 0 && props.emptyText ? props.emptyText : NO_MATCH_TEXT}
                </div>
              ) : windowed ? (
                <WindowedRows
                  rows={rows}
                  active={active}
                  scrollElement={listRef}
                  renderRow={renderRow}
                />
              ) : (
                rows.map((row, i) => renderRow(row, i))
              )}
            </div>
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>
    </div>
  );
}

interface WindowedRowsProps {
  rows: readonly VisibleRow[];
  active: number;
  scrollElement: RefObject<HTMLDivElement | null>;
  renderRow: (row: VisibleRow, index: number) => ReactNode;
}

/** Only the rows in view (and the active one), placed at their offsets in the whole list. */
function WindowedRows({ rows, active, scrollElement, renderRow }: WindowedRowsProps) {
  // The active row is always drawn, so aria-activedescendant names an element that exists.
  const keepActive = useCallback(
    (range: Range) => {
      const drawn = defaultRangeExtractor(range);
      if (active < 0 || active >= range.count || drawn.includes(active)) return drawn;
      return [...drawn, active].sort((a, b) => a - b);
    },
    [active],
  );
  // The console is not built with the React Compiler, so nothing memoizes around this hook.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollElement.current,
    estimateSize: (index) => rowHeight(rows[index]),
    getItemKey: (index) => rows[index]?.option.value ?? index,
    initialRect: { width: 0, height: LIST_MAX_HEIGHT },
    overscan: 8,
    rangeExtractor: keepActive,
  });
  useLayoutEffect(() => {
    if (active >= 0) virtualizer.scrollToIndex(active, { align: 'auto' });
  }, [active, virtualizer]);
  return (
    <div
      role="presentation"
      className="relative w-full"
      style={{ height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((item) => {
        const row = rows[item.index];
        return row ? (
          <div
            key={item.key}
            role="presentation"
            className="absolute left-0 top-0 w-full"
            style={{ height: item.size, transform: `translateY(${item.start}px)` }}
          >
            {renderRow(row, item.index)}
          </div>
        ) : null;
      })}
    </div>
  );
}

interface OptionRowProps {
  id: string;
  row: VisibleRow;
  isTree: boolean;
  active: boolean;
  selected: boolean;
  /** Where the option stands among all rows, when only some are drawn. */
  position?: { at: number; of: number };
  fixedHeight?: number;
  onPointer: () => void;
  onChoose: () => void;
  onToggle: () => void;
}

function OptionRow({
  id,
  row,
  isTree,
  active,
  selected,
  position,
  fixedHeight,
  onPointer,
  onChoose,
  onToggle,
}: OptionRowProps) {
  const { option } = row;
  let marker: ReactNode = null;
  if (row.hasChildren) {
    marker = (
      <span
        aria-hidden
        onClick={(event) => {
          event.stopPropagation();
          onToggle();
        }}
        className={`-ml-0.5 flex h-4 w-4 items-center justify-center ${mutedText}`}
      >
        {row.expanded ? (
          <ChevronDown className="h-3.5 w-3.5" />
        ) : (
          <ChevronRight className="h-3.5 w-3.5" />
        )}
      </span>
    );
  } else if (isTree) {
    marker = <span aria-hidden className="w-4" />;
  }
  return (
    <div
      id={id}
      role={isTree ? 'treeitem' : 'option'}
      aria-selected={row.selectable ? selected : undefined}
      aria-disabled={row.disabled || undefined}
      aria-expanded={row.hasChildren ? row.expanded : undefined}
      aria-level={isTree ? row.depth + 1 : undefined}
      aria-posinset={position?.at}
      aria-setsize={position?.of}
      data-active={active || undefined}
      onPointerMove={onPointer}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => !row.disabled && onChoose()}
      style={{
        paddingLeft: `${0.5 + row.depth * 1}rem`,
        ...(fixedHeight ? { height: fixedHeight, overflow: 'hidden' } : {}),
      }}
      className={`flex cursor-pointer items-start gap-1.5 py-1.5 pr-2 ${radius} ${
        active ? 'bg-slate-100 dark:bg-slate-800' : ''
      } ${row.disabled ? 'cursor-not-allowed opacity-45' : ''} ${!row.selectable && !row.disabled ? 'font-medium' : ''}`}
    >
      {marker}
      {option.icon ? <span className="mt-0.5 shrink-0">{option.icon}</span> : null}
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="flex min-w-0 items-center gap-1">
          <span className="truncate">{option.label}</span>
          {option.badge ? (
            <span className="shrink-0 rounded border border-amber-300 bg-amber-50 px-1 text-[10px] leading-4 text-amber-700 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-200">
              {option.badge}
            </span>
          ) : null}
        </span>
        {option.description ? (
          <span className={`truncate text-xs ${mutedText}`}>{option.description}</span>
        ) : null}
      </span>
      {selected ? (
        <Check aria-hidden className={`mt-0.5 h-3.5 w-3.5 shrink-0 ${accentText}`} />
      ) : null}
    </div>
  );
}
