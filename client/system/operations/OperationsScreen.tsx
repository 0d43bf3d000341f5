import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import * as Tabs from '@radix-ui/react-tabs';
import { label, useDictionary } from '@/core/dictionaries';
import { HealthChip } from '@/core/home/health';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { ConfigurationFrame } from '../configuration/ConfigurationFrame';
import {
  fetchDeadEvents,
  lookUpUser,
  operationsKeys,
  type BusinessUser,
  type DeadEvent,
} from './api';
import {
  aggregateNumberText,
  applyDeadEventFilter,
  businessNoInput,
  DEFAULT_DEAD_EVENT_FILTER,
  type DeadEventFilter,
} from './model/operations';
import { RetryEventDialog } from './RetryEventDialog';

type Tab = 'lookup' | 'dead';

const DEAD_FIELDS: readonly FilterField<DeadEventFilter>[] = [
  {
    kind: 'text',
    key: 'eventType',
    label: '事件类型代码（可选）',
    placeholder: '输入事件类型代码，如 ORDER_COMPLETED',
  },
];

function Field({ title, value }: { title: string; value: string }) {
  return (
    <div className="flex flex-col">
      <span className={`text-xs ${mutedText}`}>{title}</span>
      <span className="text-sm">{value}</span>
    </div>
  );
}

function UserResult({ user }: { user: BusinessUser }) {
  const accountTypes = useDictionary('ACCOUNT_TYPE');
  const typeText = label(accountTypes, user.accountType);
  const count = (value: number | undefined) => (typeof value === 'number' ? String(value) : '—');
  return (
    <section
      aria-label="查询结果"
      className="flex flex-col gap-3 rounded border border-slate-200 p-4 dark:border-slate-700"
    >
      <div className="flex items-center gap-2">
        <h2 className="text-base font-semibold">{user.profile.displayName || user.businessNo}</h2>
        <span className="rounded bg-slate-100 px-1.5 py-0.5 text-xs dark:bg-slate-800">
          {typeText}
        </span>
        {typeof user.blocked === 'boolean' ? (
          <span
            className={`rounded px-1.5 py-0.5 text-xs ${user.blocked ? 'bg-rose-100 text-rose-700 dark:bg-rose-950 dark:text-rose-300' : 'bg-emerald-100 text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300'}`}
          >
            {user.blocked ? '已禁用' : '正常'}
          </span>
        ) : null}
      </div>
      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <Field title="业务编号" value={user.businessNo} />
        <Field title="账号类型" value={typeText} />
        <Field title="订单数" value={count(user.orderCount)} />
        <Field title="进行中订单" value={count(user.activeOrderCount)} />
      </div>
      <div className="flex flex-col gap-1">
        <span className={`text-xs ${mutedText}`}>资料快照</span>
        <pre className="max-h-72 overflow-auto rounded bg-slate-50 p-3 font-mono text-xs dark:bg-slate-950">
          {JSON.stringify(user.profile, null, 2)}
        </pre>
      </div>
    </section>
  );
}

function UserLookup({ canLookUp }: { canLookUp: boolean }) {
  const [typed, setTyped] = useState('');
  const [number, setNumber] = useState<string | null>(null);
  const lookup = useQuery({
    queryKey: operationsKeys.user(number ?? ''),
    queryFn: ({ signal }) => lookUpUser(number!, signal),
    enabled: number !== null && canLookUp,
    retry: false,
    meta: { suppressGlobalError: true },
  });
  const submit = () => {
    const trimmed = typed.trim();
    if (trimmed === '' || !canLookUp) return;
    if (trimmed === number) void lookup.refetch();
    setNumber(trimmed);
  };
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-end gap-3">
        <label className="flex min-w-[260px] flex-col gap-1">
          <span className={`text-xs ${mutedText}`}>业务编号</span>
          <input
            className={`h-8 px-2 text-sm ${fieldSurface} ${focusRing}`}
            placeholder="输入老板 V 号或打手 D 号"
            value={typed}
            maxLength={32}
            onChange={(event) => setTyped(businessNoInput(event.target.value))}
            onKeyDown={(event) => {
              if (event.key === 'Enter') submit();
            }}
          />
        </label>
        <Button variant="primary" disabled={typed.trim() === '' || !canLookUp} onClick={submit}>
          查询
        </Button>
        <Button
          onClick={() => {
            setTyped('');
            setNumber(null);
          }}
        >
          重置
        </Button>
      </div>
      {number === null ? (
        <p className={`text-sm ${mutedText}`}>输入业务编号开始查询</p>
      ) : lookup.isPending ? (
        <p className={`text-sm ${mutedText}`}>正在查询…</p>
      ) : lookup.isError ? (
        <p className="text-sm text-rose-600">未找到该业务用户，或当前账号无权查看</p>
      ) : lookup.data ? (
        <UserResult user={lookup.data} />
      ) : null}
    </div>
  );
}

function DeadEvents() {
  const statuses = useDictionary('OUTBOX_STATUS');
  const [retrying, setRetrying] = useState<DeadEvent | null>(null);
  const list = usePagedList({
    key: operationsKeys.dead,
    fetch: fetchDeadEvents,
    defaults: DEFAULT_DEAD_EVENT_FILTER,
    toQuery: applyDeadEventFilter,
    enabled: true,
  });
  const columns: readonly Column<DeadEvent>[] = [
    {
      id: 'id',
      header: '事件 ID',
      cell: (e) => <span className="break-all font-mono text-xs">{e.eventId || e.documentId}</span>,
    },
    {
      id: 'type',
      header: '事件类型',
      cell: (e) => (
        <div className="flex flex-col">
          <span>{e.eventLabel || e.eventType}</span>
          <span className={`font-mono text-xs ${mutedText}`}>{e.eventType}</span>
        </div>
      ),
    },
    {
      id: 'aggregate',
      header: '聚合对象',
      cell: (e) => (
        <div className="flex flex-col">
          <span>{e.aggregateLabel || e.aggregateType}</span>
          <span className={`text-xs ${mutedText}`}>{aggregateNumberText(e)}</span>
        </div>
      ),
    },
    {
      id: 'status',
      header: '状态 / 次数',
      cell: (e) => (
        <div className="flex flex-col">
          <span>{label(statuses, e.status)}</span>
          <span className={`text-xs tabular-nums ${mutedText}`}>{e.attempts ?? 0}</span>
        </div>
      ),
    },
    {
      id: 'failure',
      header: '失败摘要',
      cell: (e) => (
        <div className="flex flex-col">
          <span>{e.failureSummary || '—'}</span>
          {e.failureCode ? (
            <span className={`font-mono text-xs ${mutedText}`}>{e.failureCode}</span>
          ) : null}
        </div>
      ),
    },
    {
      id: 'updated',
      header: '更新时间',
      cell: (e) => (
        <span className="tabular-nums">{formatDateTime(e.updatedAt || e.createdAt)}</span>
      ),
    },
  ];
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-start justify-between gap-2">
        <div className="flex-1">
          <FilterBar list={list} fields={DEAD_FIELDS} idPrefix="dead-events" />
        </div>
        <Button className="mt-3" disabled={list.busy} onClick={list.refresh}>
          刷新异常事件
        </Button>
      </div>
      <PagedTable
        list={list}
        label="异常事件"
        columns={columns}
        rowKey={(e) => e.documentId}
        rowProps={(e) => ({ 'data-event-id': e.documentId })}
        texts={{
          loading: '正在读取异常事件…',
          failed: '异常事件读取失败',
          empty: '暂无已终止的事件',
        }}
        rowActions={(e) => (
          <Button size="sm" variant="ghost" onClick={() => setRetrying(e)}>
            重试事件
          </Button>
        )}
        noun="个异常事件"
      />
      {retrying ? <RetryEventDialog event={retrying} onClose={() => setRetrying(null)} /> : null}
    </div>
  );
}

/** "运维中心": business user lookup and the outbox events whose delivery was given up. */
export default function OperationsScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'system.manage');
  const [tab, setTab] = useState<Tab>('lookup');
  return (
    <ConfigurationFrame
      title="运维中心"
      text="查询业务用户、处理投递失败事件。"
      aside={
        <span className="rounded-full border border-slate-200 px-2.5 py-1 text-xs dark:border-slate-700">
          <HealthChip />
        </span>
      }
    >
      <Tabs.Root value={tab} onValueChange={(value) => setTab(value as Tab)}>
        <Tabs.List
          aria-label="运维功能"
          className="flex gap-1 border-b border-slate-200 dark:border-slate-700"
        >
          <Tabs.Trigger
            value="lookup"
            className="px-3 py-1.5 text-sm data-[state=active]:border-b-2 data-[state=active]:border-primary data-[state=active]:font-medium"
          >
            用户查询
          </Tabs.Trigger>
          <Tabs.Trigger
            value="dead"
            disabled={!canManage}
            className="px-3 py-1.5 text-sm disabled:cursor-not-allowed disabled:opacity-50 data-[state=active]:border-b-2 data-[state=active]:border-primary data-[state=active]:font-medium"
          >
            异常事件
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="lookup" className="pt-3">
          <UserLookup canLookUp={has(permissions, 'user.read')} />
        </Tabs.Content>
        {/* Mounted only for the tab, so no dead-event request is made without system.manage. */}
        {canManage ? (
          <Tabs.Content value="dead" className="pt-3">
            <DeadEvents />
          </Tabs.Content>
        ) : null}
      </Tabs.Root>
    </ConfigurationFrame>
  );
}
