import { useRef, type HTMLAttributes, type KeyboardEvent, type ReactNode } from 'react';
import { Loader2 } from 'lucide-react';
import { Button } from '@/core/ui';

export interface Column<T> {
  /** Stable id of the column. */
  id: string;
  header: ReactNode;
  cell: (row: T) => ReactNode;
  className?: string;
}

export interface DataTableTexts {
  /** While the first read runs ("正在读取订单…"). */
  loading: string;
  /** Title of the failed state ("无法读取订单"); the error's message follows. */
  failed: string;
  empty: string;
  /** The retry button of the failed state; "重新加载" unless the screen names it. */
  retry?: string;
}

export interface DataTableProps<T> {
  /** The table's accessible name. */
  label: string;
  columns: readonly Column<T>[];
  rows: readonly T[];
  rowKey: (row: T) => string;
  texts: DataTableTexts;
  /** The first read is running. */
  loading: boolean;
  error: { message: string } | null;
  onRetry: () => void;
  /** Header of the actions column; with `rowActions` it is the last column. */
  actionsHeader?: string;
  rowActions?: (row: T) => ReactNode;
  /** Enter on a row that has the keyboard focus (opens it). */
  onRowOpen?: (row: T) => void;
  /** Extra attributes of a row, such as a data-* hook. */
  rowProps?: (row: T) => HTMLAttributes<HTMLTableRowElement> & Record<`data-${string}`, string>;
  minWidth?: string;
}

const cellClass = 'px-3 py-2.5 align-top';

/**
 * A list's table: its columns, the states of the read (loading, failed with "重新加载", empty)
 * and the row actions. Rows are reached with the arrow keys; Enter opens the focused row.
 */
export function DataTable<T>({
  label,
  columns,
  rows,
  rowKey,
  texts,
  loading,
  error,
  onRetry,
  actionsHeader = '操作',
  rowActions,
  onRowOpen,
  rowProps,
  minWidth = '900px',
}: DataTableProps<T>) {
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  if (loading) {
    return (
      <div
        role="status"
        className="flex items-center justify-center gap-2 py-16 text-sm text-slate-500"
      >
        <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
        {texts.loading}
      </div>
    );
  }
  if (error) {
    return (
      <div role="alert" className="flex flex-col items-center gap-2 py-14 text-sm">
        <div className="font-medium text-rose-600">{texts.failed}</div>
        <div className="text-slate-500">{error.message}</div>
        <Button variant="secondary" size="sm" onClick={onRetry}>
          {texts.retry ?? '重新加载'}
        </Button>
      </div>
    );
  }

  const columnCount = columns.length + (rowActions ? 1 : 0);
  const moveFocus = (event: KeyboardEvent<HTMLTableRowElement>, row: T) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' && onRowOpen) {
      event.preventDefault();
      onRowOpen(row);
      return;
    }
    const step = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const all = Array.from(bodyRef.current?.querySelectorAll<HTMLElement>('tr[tabindex]') ?? []);
    const next = all[all.indexOf(event.currentTarget) + step];
    next?.focus();
  };

  return (
    <div className="max-h-[calc(100vh-260px)] overflow-auto">
      <table aria-label={label} className="w-full border-collapse text-sm" style={{ minWidth }}>
        <thead className="sticky top-0 z-[1]">
          <tr className="border-b border-slate-200 bg-slate-50 text-left text-xs text-slate-500 dark:border-slate-700 dark:bg-slate-800">
            {columns.map((column) => (
              <th key={column.id} scope="col" className={cellClass}>
                {column.header}
              </th>
            ))}
            {rowActions ? (
              <th scope="col" className={cellClass}>
                {actionsHeader}
              </th>
            ) : null}
          </tr>
        </thead>
        <tbody ref={bodyRef}>
          {rows.length === 0 ? (
            <tr>
              <td colSpan={columnCount} className="py-14 text-center text-slate-500">
                {texts.empty}
              </td>
            </tr>
          ) : (
            rows.map((row, index) => (
              <tr
                key={rowKey(row)}
                // One row in the tab order; the arrow keys move between rows.
                tabIndex={index === 0 ? 0 : -1}
                onKeyDown={(event) => moveFocus(event, row)}
                className="border-b border-slate-100 outline-none hover:bg-slate-50/70 focus-visible:bg-slate-50 focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-[var(--krov-accent,#059669)]/50 dark:border-slate-800 dark:hover:bg-slate-800/40 dark:focus-visible:bg-slate-800/60"
                {...rowProps?.(row)}
              >
                {columns.map((column) => (
                  <td key={column.id} className={`${cellClass} ${column.className ?? ''}`}>
                    {column.cell(row)}
                  </td>
                ))}
                {rowActions ? (
                  <td className={cellClass}>
                    <div className="flex items-center gap-1">{rowActions(row)}</div>
                  </td>
                ) : null}
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
