import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';

/** The foot of a card list with a fixed page size: its total and the two page buttons. */
export function SimplePager({
  totalText,
  page,
  pageCount,
  loading,
  onPageChange,
}: {
  totalText: string;
  page: number;
  pageCount: number;
  loading: boolean;
  onPageChange: (page: number) => void;
}) {
  return (
    <div className={`flex items-center justify-between gap-2 px-1 py-2 text-xs ${mutedText}`}>
      <span>{totalText}</span>
      <span className="flex gap-2">
        <Button size="sm" disabled={page <= 1 || loading} onClick={() => onPageChange(page - 1)}>
          上一页
        </Button>
        <Button
          size="sm"
          disabled={pageCount === 0 || page >= pageCount || loading}
          onClick={() => onPageChange(page + 1)}
        >
          下一页
        </Button>
      </span>
    </div>
  );
}
