import { useState } from 'react';
import { Pencil, Plus } from 'lucide-react';
import { DictionaryBadge, options, useDictionary } from '@/core/dictionaries';
import {
  FilterBar,
  FilterFieldBox,
  PagedTable,
  usePagedList,
  type Column,
  type FilterField,
} from '@/core/list';
import { formatBps } from '@/core/money';
import { has, hasAny, usePermissions } from '@/core/session';
import { Button, Select } from '@/core/ui';
import { fetchPlans, paymentKeys, type CommissionPlan } from '../api';
import { PaymentFrame } from '../components/PaymentFrame';
import { applyPlanFilter, DEFAULT_PLAN_FILTER, type PlanFilter } from '../model/planFilter';
import { PlanDialog } from './PlanDialog';

const FIELDS: readonly FilterField<PlanFilter>[] = [
  {
    kind: 'text',
    key: 'keyword',
    label: '方案名称 / 代码',
    placeholder: '输入方案名称或方案代码',
  },
];

export default function CommissionPlansScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('COMMISSION_RATE_PLAN_STATUS');
  const canManage = has(permissions, 'commission-rate.manage');
  const list = usePagedList({
    key: paymentKeys.plans,
    fetch: fetchPlans,
    defaults: DEFAULT_PLAN_FILTER,
    toQuery: applyPlanFilter,
    enabled: hasAny(permissions, ['commission-rate.read', 'commission-rate.manage']),
  });
  const [editing, setEditing] = useState<{ plan: CommissionPlan | null } | null>(null);

  const columns: Column<CommissionPlan>[] = [
    {
      id: 'code',
      header: '方案代码',
      cell: (p) => <span className="font-mono">{p.planCode}</span>,
    },
    {
      id: 'name',
      header: '名称',
      cell: (p) => (
        <span className="flex items-center gap-1.5">
          {p.name}
          {p.isDefault ? (
            <span className="rounded bg-emerald-50 px-1.5 text-xs text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300">
              默认
            </span>
          ) : null}
        </span>
      ),
    },
    { id: 'rate', header: '打手比例', cell: (p) => formatBps(p.rateBps) },
    {
      id: 'status',
      header: '状态',
      cell: (p) => <DictionaryBadge code="COMMISSION_RATE_PLAN_STATUS" value={p.status} />,
    },
    { id: 'version', header: '版本', cell: (p) => `v${p.version}` },
  ];

  return (
    <PaymentFrame
      title="佣金方案"
      description="配置打手佣金比例和默认方案，已有方案按版本更新。"
      refreshLabel="刷新佣金方案"
      busy={list.busy}
      onRefresh={list.refresh}
      actions={
        canManage ? (
          <Button onClick={() => setEditing({ plan: null })}>
            <Plus className="h-4 w-4" aria-hidden />
            新建方案
          </Button>
        ) : null
      }
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="commission-plans">
        <FilterFieldBox label="状态">
          <Select
            aria-label="状态"
            options={options(
              statuses,
              ['ENABLED', 'DISABLED'],
              [{ value: 'ALL', label: '全部状态' }],
            )}
            value={list.edited.status}
            onChange={(status) => list.replace({ ...list.edited, status: status ?? 'ALL' })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="佣金方案"
        columns={columns}
        rowKey={(p) => p.documentId}
        rowProps={(p) => ({ 'data-plan-code': p.planCode })}
        texts={{
          loading: '正在读取佣金方案…',
          failed: '佣金方案读取失败',
          empty: '暂无佣金方案',
          retry: '读取失败，点击重试',
        }}
        rowActions={(p) =>
          canManage ? (
            <Button
              size="sm"
              variant="secondary"
              aria-label={`编辑 ${p.name}`}
              onClick={() => setEditing({ plan: p })}
            >
              <Pencil className="h-4 w-4" aria-hidden />
            </Button>
          ) : null
        }
        noun="个方案"
      />
      {editing ? <PlanDialog plan={editing.plan} onClose={() => setEditing(null)} /> : null}
    </PaymentFrame>
  );
}
