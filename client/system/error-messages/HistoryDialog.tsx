import { useState } from 'react';
import { keepPreviousData, useQuery } from '@tanstack/react-query';
import { label, useDictionary } from '@/core/dictionaries';
import { formatDateTime } from '@/core/time';
import { Button, copyText, DialogFrame } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { errorMessageKeys, fetchHistory } from './api';

/** "文案变更历史": every override and reset of one message, 20 a page. */
export function HistoryDialog({
  messageKey,
  onClose,
}: {
  messageKey: string;
  onClose: () => void;
}) {
  const actions = useDictionary('ERROR_MESSAGE_HISTORY_ACTION');
  const [page, setPage] = useState(1);
  const history = useQuery({
    queryKey: errorMessageKeys.history(messageKey, page),
    queryFn: ({ signal }) => fetchHistory(messageKey, page, signal),
    placeholderData: keepPreviousData,
    meta: { suppressGlobalError: true },
  });
  const data = history.data;
  const pages = Math.max(data?.pageCount ?? 0, 1);
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="文案变更历史"
      description={messageKey}
      size="lg"
      footer={
        <div className="flex w-full items-center justify-between gap-2 text-xs">
          <span className={mutedText}>
            共 {data?.total ?? 0} 条 · 第 {page} / {pages} 页
          </span>
          <div className="flex gap-2">
            <Button size="sm" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              上一页
            </Button>
            <Button size="sm" disabled={page >= pages} onClick={() => setPage(page + 1)}>
              下一页
            </Button>
            <Button size="sm" onClick={onClose}>
              关闭
            </Button>
          </div>
        </div>
      }
    >
      {history.isPending ? (
        <p className={`text-sm ${mutedText}`}>正在读取变更历史…</p>
      ) : history.isError ? (
        <p className="text-sm text-rose-600">{history.error.message}</p>
      ) : data && data.items.length === 0 ? (
        <p className={`text-sm ${mutedText}`}>该文案尚无修改历史</p>
      ) : (
        <ol aria-label="变更历史" className="flex flex-col gap-2">
          {data?.items.map((entry) => (
            <li
              key={entry.historyNo}
              data-history-action={entry.action}
              className="flex flex-col gap-1 rounded border border-slate-200 p-3 text-sm dark:border-slate-700"
            >
              <div className="flex items-center justify-between gap-2">
                <span className="font-medium">
                  {label(actions, entry.action)} · v{entry.version}
                </span>
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() =>
                    void copyText(entry.customMessage ?? entry.defaultMessage, '历史文案', {
                      success: '历史文案已复制，可作为一次新的修改提交',
                    })
                  }
                >
                  复制文案
                </Button>
              </div>
              <span className={`text-xs ${mutedText}`}>
                {entry.updatedByNameSnapshot} · {formatDateTime(entry.updatedAtBusiness)}
              </span>
              <span>{entry.effectiveMessage}</span>
              <span className={`text-xs ${mutedText}`}>原因：{entry.reason}</span>
              <span className={`font-mono text-xs ${mutedText}`}>请求 ID：{entry.requestId}</span>
            </li>
          ))}
        </ol>
      )}
    </DialogFrame>
  );
}
