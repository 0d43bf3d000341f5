import { useState } from 'react';
import { History, XCircle } from 'lucide-react';
import { FilterBar, usePagedList, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button } from '@/core/ui';
import { PagedOrderList } from '../workbench/PagedOrderList';
import { WorkbenchFrame } from '../workbench/WorkbenchFrame';
import { fetchPendingQuotes, quoteKeys, type QuoteQueueRow } from './api';
import {
  QuoteCommandDialog,
  type OrderReaders,
  type QuoteDialogTarget,
} from './QuoteCommandDialog';
import { applyQuoteFilter, DEFAULT_QUOTE_FILTER, type QuoteFilter } from './model/quoteFilter';

const FIELDS: readonly FilterField<QuoteFilter>[] = [
  { kind: 'text', key: 'gameId', label: '游戏 ID' },
  { kind: 'text', key: 'serviceTypeId', label: '服务类型 ID' },
  {
    kind: 'text',
    key: 'designatedServiceProviderNo',
    label: '指定打手编号',
    placeholder: '输入 D 开头打手编号',
  },
];

export default function QuotesScreen({ readers }: { readers?: OrderReaders }) {
  const permissions = usePermissions();
  const canManage = has(permissions, 'quote.manage');
  const canRestore = has(permissions, 'quote.price.manage');
  const list = usePagedList({
    key: quoteKeys.pending,
    fetch: fetchPendingQuotes,
    defaults: DEFAULT_QUOTE_FILTER,
    toQuery: applyQuoteFilter,
    enabled: canManage,
  });
  // Each opening mounts a new dialog, so its fields start from the row again.
  const [dialog, setDialog] = useState<{ target: QuoteDialogTarget; opening: number } | null>(null);
  const open = (target: QuoteDialogTarget) =>
    setDialog((current) => ({ target, opening: (current?.opening ?? 0) + 1 }));
  const rowOf = (orderId: string): QuoteQueueRow | null =>
    list.rows.find((row) => row.documentId === orderId) ?? null;

  return (
    <WorkbenchFrame
      title="报价工作台"
      subtitle="处理待估价自定义订单；重报和恢复均创建新版本，保留完整历史链路。"
      refresh={{
        tooltip: '刷新报价队列',
        label: '刷新报价队列',
        busy: list.busy,
        onRefresh: list.refresh,
      }}
      actions={
        <>
          <Button
            variant="secondary"
            disabled={!canManage}
            onClick={() => open({ kind: 'replace', row: null })}
          >
            重新报价
          </Button>
          <Button
            variant="secondary"
            disabled={!canRestore}
            onClick={() => open({ kind: 'restore', row: null })}
          >
            恢复报价
          </Button>
        </>
      }
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="quotes" />
      <PagedOrderList
        list={list}
        emptyText={canManage ? '当前没有待估价订单' : '当前账号没有待报价队列读取权限'}
        footerId="quotes-pending"
        noun="个待报价订单"
        renderActions={(order) => {
          const row = rowOf(order.documentId) ?? order;
          return (
            <>
              {canManage ? (
                <Button size="sm" onClick={() => open({ kind: 'submit', row })}>
                  报价
                </Button>
              ) : null}
              {canRestore ? (
                <Button
                  variant="ghost"
                  size="icon"
                  title="恢复历史报价"
                  aria-label={`恢复订单 ${order.orderNo} 的历史报价`}
                  onClick={() => open({ kind: 'restore', row })}
                >
                  <History className="h-4 w-4" aria-hidden />
                </Button>
              ) : null}
              {canManage ? (
                <Button
                  variant="ghost"
                  size="icon"
                  title="取消自定义需求"
                  aria-label={`取消订单 ${order.orderNo}`}
                  onClick={() => open({ kind: 'cancel', row })}
                >
                  <XCircle className="h-4 w-4 text-rose-600" aria-hidden />
                </Button>
              ) : null}
            </>
          );
        }}
      />
      {dialog ? (
        <QuoteCommandDialog
          key={dialog.opening}
          target={dialog.target}
          readers={readers}
          onClose={() => setDialog(null)}
        />
      ) : null}
    </WorkbenchFrame>
  );
}
