import { useMemo, useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import * as Switch from '@radix-ui/react-switch';
import * as Tooltip from '@radix-ui/react-tooltip';
import { Lock } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { DataTable, type Column } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, PaginationFooter, Select } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { ConfigurationFrame } from '../configuration/ConfigurationFrame';
import { encryptionPolicyKeys, fetchPolicies } from './api';
import {
  CALLER_OPTIONS,
  callerLabel,
  DEFAULT_POLICY_FILTER,
  filterPolicies,
  moduleNames,
  pageOf,
  POLICY_PAGE_SIZES,
  policyCounters,
  policyStateText,
  STATUS_OPTIONS,
  switchTooltip,
  type CallerFilter,
  type EncryptionPolicy,
  type PolicyFilter,
  type StatusFilter,
} from './model/policies';
import { PolicyChangeDialog } from './PolicyChangeDialog';

function WithTooltip({ text, children }: { text: string; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <span className="inline-flex">{children}</span>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content
          className="max-w-xs rounded bg-slate-900 px-2 py-1 text-xs text-white"
          sideOffset={4}
        >
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

function Counter({ title, value }: { title: string; value: number }) {
  return (
    <div className="flex flex-col rounded border border-slate-200 bg-white px-4 py-3 dark:border-slate-700 dark:bg-slate-900">
      <span className={`text-xs ${mutedText}`}>{title}</span>
      <span className="text-2xl font-semibold tabular-nums" data-counter={title}>
        {value}
      </span>
    </div>
  );
}

/** "接口加密": per operation, whether the server requires sealed payloads. */
export default function ApiEncryptionScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'api-encryption.manage');
  const canRead = canManage || has(permissions, 'api-encryption.read');
  const modes = useDictionary('API_ENCRYPTION_POLICY_MODE');
  const policies = useQuery({
    queryKey: encryptionPolicyKeys.all,
    queryFn: ({ signal }) => fetchPolicies(signal),
    enabled: canRead,
    meta: { suppressGlobalError: true },
  });
  const [edited, setEdited] = useState<PolicyFilter>(DEFAULT_POLICY_FILTER);
  const [applied, setApplied] = useState<PolicyFilter>(DEFAULT_POLICY_FILTER);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState<number>(POLICY_PAGE_SIZES[0]);
  const [changing, setChanging] = useState<EncryptionPolicy | null>(null);

  const all = useMemo(() => policies.data ?? [], [policies.data]);
  const counters = policyCounters(all);
  const modules = useMemo(() => moduleNames(all), [all]);
  const matches = useMemo(() => filterPolicies(all, applied), [all, applied]);
  const shown = pageOf(matches, page, pageSize);

  // Selects apply at once; the search waits for Enter or "查询".
  const choose = (next: Partial<PolicyFilter>) => {
    const filter = { ...edited, ...next };
    setEdited(filter);
    setApplied({ ...applied, ...next });
    setPage(1);
  };
  const search = () => {
    setApplied(edited);
    setPage(1);
  };
  const reset = () => {
    setEdited(DEFAULT_POLICY_FILTER);
    setApplied(DEFAULT_POLICY_FILTER);
    setPage(1);
  };

  const columns: readonly Column<EncryptionPolicy>[] = [
    {
      id: 'operation',
      header: '接口',
      cell: (p) => (
        <div className="flex flex-col">
          <span className="font-medium">{p.summary}</span>
          <span className={`break-all font-mono text-xs ${mutedText}`}>{p.operationId}</span>
        </div>
      ),
    },
    {
      id: 'path',
      header: '请求路径',
      cell: (p) => (
        <div className="flex flex-col gap-0.5">
          <span className="flex items-center gap-1.5 font-mono text-xs">
            <span className="rounded bg-slate-100 px-1.5 py-0.5 dark:bg-slate-800">{p.method}</span>
            <span className="break-all">{p.path}</span>
          </span>
          <span className={`text-xs ${mutedText}`}>{p.module}</span>
        </div>
      ),
    },
    { id: 'caller', header: '调用端', cell: (p) => callerLabel(p) },
    {
      id: 'state',
      header: '策略状态',
      cell: (p) => (
        <span className="inline-flex items-center gap-1">
          {p.mode === 'REQUIRED_LOCKED' ? (
            <Lock aria-label="已锁定" className="h-3.5 w-3.5" />
          ) : null}
          {policyStateText(p, label(modes, p.mode))}
        </span>
      ),
    },
    {
      id: 'changed',
      header: '最近变更',
      cell: (p) => {
        const body = (
          <div className="flex flex-col">
            <span className="tabular-nums">
              v{p.version} ·{' '}
              {p.updatedAtBusiness ? formatDateTime(p.updatedAtBusiness) : '系统默认'}
            </span>
            <span className={`text-xs ${mutedText}`}>{p.updatedByNameSnapshot || '系统默认'}</span>
          </div>
        );
        return p.lastChangeReason ? (
          <WithTooltip text={p.lastChangeReason}>{body}</WithTooltip>
        ) : (
          body
        );
      },
    },
    {
      id: 'switch',
      header: '要求加密',
      cell: (p) => (
        <WithTooltip text={switchTooltip(p, canManage)}>
          <Switch.Root
            aria-label={`${p.summary}要求加密`}
            checked={p.encryptionRequired}
            disabled={!canManage || p.locked || changing !== null}
            // Flipping only asks; the switch follows the server once the change is saved.
            onCheckedChange={() => {
              if (canManage && !p.locked) setChanging(p);
            }}
            className={`relative h-5 w-9 shrink-0 rounded-full bg-slate-300 transition-colors data-[state=checked]:bg-emerald-600 disabled:cursor-not-allowed disabled:opacity-60 dark:bg-slate-600 ${focusRing}`}
          >
            <Switch.Thumb className="block h-4 w-4 translate-x-0.5 rounded-full bg-white shadow transition-transform data-[state=checked]:translate-x-[18px]" />
          </Switch.Root>
        </WithTooltip>
      ),
    },
  ];

  return (
    <Tooltip.Provider delayDuration={300}>
      <ConfigurationFrame
        title="接口加密"
        text="按 OpenAPI operationId 管理应用端与 Admin 接口的报文加密要求。系统锁定项不可关闭，支付回调等外部接口按自身签名协议验证。"
        aside={
          canManage ? null : (
            <span className="rounded bg-slate-100 px-2 py-0.5 text-xs dark:bg-slate-800">
              只读模式
            </span>
          )
        }
        refresh={{
          label: '刷新',
          tooltip: '刷新策略',
          busy: policies.isFetching,
          onRefresh: () => void policies.refetch(),
        }}
      >
        <p className={`text-xs ${mutedText}`}>
          服务端策略读取采用短缓存；策略存储持续不可用并超过允许陈旧时间后会拒绝请求，不会按“未加密”放行。
        </p>
        <div className="grid grid-cols-2 gap-3 md:grid-cols-5">
          <Counter title="策略总数" value={counters.total} />
          <Counter title="当前要求加密" value={counters.required} />
          <Counter title="可选项已启用" value={counters.optionalOn} />
          <Counter title="系统锁定" value={counters.locked} />
          <Counter title="外部签名" value={counters.external} />
        </div>
        <div className="rounded border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
          <div className="flex flex-wrap items-end gap-3 border-b border-slate-200 p-3 dark:border-slate-700">
            <input
              aria-label="搜索接口"
              className={`h-8 min-w-[260px] flex-1 px-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="接口名称、路径或 operationId"
              value={edited.search}
              onChange={(event) => setEdited({ ...edited, search: event.target.value })}
              onKeyDown={(event) => {
                if (event.key === 'Enter') search();
              }}
            />
            <Select
              aria-label="调用端"
              className="w-36"
              options={CALLER_OPTIONS}
              value={edited.caller}
              onChange={(value) => choose({ caller: (value ?? 'ALL') as CallerFilter })}
            />
            <Select
              aria-label="模块"
              className="w-44"
              searchable
              options={[
                { value: '', label: '全部模块' },
                ...modules.map((m) => ({ value: m, label: m })),
              ]}
              value={edited.module}
              onChange={(value) => choose({ module: value ?? '' })}
            />
            <Select
              aria-label="策略状态"
              className="w-40"
              options={STATUS_OPTIONS}
              value={edited.status}
              onChange={(value) => choose({ status: (value ?? 'ALL') as StatusFilter })}
            />
            <Button variant="primary" onClick={search}>
              查询
            </Button>
            <Button onClick={reset}>重置</Button>
          </div>
          <DataTable
            label="接口加密策略"
            columns={columns}
            rows={shown.rows}
            rowKey={(p) => p.operationId}
            rowProps={(p) => ({ 'data-operation-id': p.operationId })}
            texts={{
              loading: '正在读取接口加密策略…',
              failed: '无法读取接口加密策略',
              empty: '当前筛选条件下没有接口策略',
              retry: '重新加载策略',
            }}
            loading={policies.isPending && canRead}
            error={policies.isError ? policies.error : null}
            onRetry={() => void policies.refetch()}
          />
          <PaginationFooter
            total={matches.length}
            totalText={`筛选结果 ${matches.length} 项`}
            noun="项"
            page={shown.page}
            pageCount={shown.pages}
            pageSize={pageSize}
            sizes={POLICY_PAGE_SIZES}
            onPageChange={setPage}
            onPageSizeChange={(size) => {
              setPageSize(size);
              setPage(1);
            }}
            className="border-t border-slate-200 px-3 dark:border-slate-700"
          />
        </div>
        {changing ? (
          <PolicyChangeDialog policy={changing} onClose={() => setChanging(null)} />
        ) : null}
      </ConfigurationFrame>
    </Tooltip.Provider>
  );
}
