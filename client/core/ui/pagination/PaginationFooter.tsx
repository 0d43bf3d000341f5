import { ChevronLeft, ChevronRight } from 'lucide-react';
import { DEFAULT_PAGE_SIZE, PAGE_SIZES } from '../../api/paged';
import { Button } from '../button';
import { mutedText } from '../tokens';
import { Select } from '../select/Select';

export interface PaginationFooterProps {
  total: number;
  page: number;
  pageSize?: number;
  pageCount: number;
  /** What is counted, such as "条记录". */
  noun: string;
  requestId?: string;
  /** A read is running: page buttons wait for it. */
  loading?: boolean;
  onPageChange: (page: number) => void;
  /** The screen goes back to page 1 when the size changes. */
  onPageSizeChange: (pageSize: number) => void;
  /** The page sizes offered; 10, 20 and 50 unless the screen's list allows others. */
  sizes?: readonly number[];
  /** The total as the screen words it, instead of "共 <total> <noun>". */
  totalText?: string;
  className?: string;
}

/** The foot of every list: total, request id, page size and page buttons. */
export function PaginationFooter({
  total,
  page,
  pageSize = DEFAULT_PAGE_SIZE,
  pageCount,
  noun,
  requestId,
  loading = false,
  onPageChange,
  onPageSizeChange,
  sizes = PAGE_SIZES,
  totalText,
  className = '',
}: PaginationFooterProps) {
  const sizeOptions = sizes.map((size) => ({ value: String(size), label: `${size} 条` }));
  const shownPage = pageCount === 0 ? 1 : page;
  const lastPage = Math.max(pageCount, 1);
  return (
    <div
      className={`flex flex-wrap items-center justify-between gap-x-4 gap-y-2 px-1 py-2 text-xs ${mutedText} ${className}`}
    >
      <div className="flex min-w-0 flex-wrap items-center gap-x-4 gap-y-1">
        <span>{totalText ?? `共 ${total} ${noun}`}</span>
        {requestId ? (
          <span className="truncate font-mono text-[11px]" title={requestId}>
            请求 ID：{requestId}
          </span>
        ) : null}
      </div>
      <div className="flex items-center gap-2">
        <span aria-hidden>每页</span>
        <Select
          aria-label="每页"
          className="w-[5.5rem]"
          options={sizeOptions}
          value={String(pageSize)}
          onChange={(value) => {
            if (value !== null && Number(value) !== pageSize) onPageSizeChange(Number(value));
          }}
        />
        <span className="tabular-nums text-slate-700 dark:text-slate-200">
          {shownPage} / {lastPage} 页
        </span>
        <Button size="sm" disabled={page <= 1 || loading} onClick={() => onPageChange(page - 1)}>
          <ChevronLeft aria-hidden className="h-3.5 w-3.5" />
          上一页
        </Button>
        <Button
          size="sm"
          disabled={pageCount === 0 || page >= pageCount || loading}
          onClick={() => onPageChange(page + 1)}
        >
          下一页
          <ChevronRight aria-hidden className="h-3.5 w-3.5" />
        </Button>
      </div>
    </div>
  );
}
