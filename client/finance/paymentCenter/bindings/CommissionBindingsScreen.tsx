import { useState } from 'react';
import { ArrowLeftRight } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { formatBps } from '@/core/money';
import { has, hasAny, usePermissions } from '@/core/session';
import { Button } from '@/core/ui';
import { fetchBindings, paymentKeys, usePlanChoices, type CommissionBinding } from '../api';
import { PaymentFrame } from '../components/PaymentFrame';
import {
  applyBindingFilter,
  DEFAULT_BINDING_FILTER,
  type BindingFilter,
} from '../model/planFilter';
import { fallbackLine } from '../model/planRules';
import { BindingDialog } from './BindingDialog';

export default function CommissionBindingsScreen() {
  const permissions = usePermissions();
  const bindingTypes = useDictionary('COMMISSION_RATE_BINDING_TYPE');
  const canRead = hasAny(permissions, ['commission-rate.read', 'commission-rate.manage']);
  const canManage = has(permissions, 'commission-rate.manage');
  const plans = usePlanChoices('ALL', canRead);
  const list = usePagedList({
    key: paymentKeys.bindings,
    fetch: fetchBindings,
    defaults: DEFAULT_BINDING_FILTER,
    toQuery: applyBindingFilter,
    enabled: canRead,
  });
  const [changing, setChanging] = useState<CommissionBinding | null>(null);

  const fields: readonly FilterField<BindingFilter>[] = [
    {
      kind: 'text',
      key: 'keyword',
      label: '打手账号 / 名称',
      placeholder: '输入打手编号或显示名称',
    },
    {
      kind: 'select',
      key: 'planId',
      label: '专属绑定方案',
      options: [
        { value: 'ALL', label: '全部佣金方案' },
        ...(plans.data ?? []).map((p) => ({
          value: p.documentId,
          label: p.status === 'DISABLED' ? `${p.name}（已停用）` : p.name,
        })),
      ],
    },
  ];

  const columns: Column<CommissionBinding>[] = [
    {
      id: 'no',
      header: '打手编号',
      cell: (b) => <span className="font-mono">{b.serviceProviderNo}</span>,
    },
    { id: 'name', header: '显示名称', cell: (b) => b.displayName },
    { id: 'type', header: '绑定方式', cell: (b) => label(bindingTypes, b.bindingType) },
    {
      id: 'effective',
      header: '实际生效方案',
      cell: (b) => {
        const plan = b.effectivePlan;
        if (!plan) return <span className="text-rose-600">未配置可用方案</span>;
        const fallback = fallbackLine(b);
        return (
          <div className="flex flex-col gap-0.5">
            <span>{plan.name}</span>
            <span className="text-xs text-slate-500">
              {`${plan.planCode} · ${formatBps(plan.rateBps)} · v${plan.version}`}
            </span>
            {fallback ? <span className="text-xs text-amber-600">{fallback}</span> : null}
          </div>
        );
      },
    },
    { id: 'version', header: '资料版本', cell: (b) => `v${b.profileVersion}` },
  ];

  return (
    <PaymentFrame
      title="打手佣金绑定"
      description="查看打手实际生效的佣金方案，并为指定打手建立专属方案绑定。历史订单继续使用结算快照。"
      refreshLabel="刷新佣金绑定"
      busy={list.busy}
      onRefresh={() => {
        list.refresh();
        void plans.refetch();
      }}
    >
      <FilterBar list={list} fields={fields} idPrefix="commission-bindings" />
      <PagedTable
        list={list}
        label="打手佣金绑定"
        columns={columns}
        rowKey={(b) => b.serviceProviderId}
        rowProps={(b) => ({ 'data-provider-no': b.serviceProviderNo })}
        texts={{
          loading: '正在读取佣金绑定…',
          failed: '佣金绑定读取失败',
          empty: '暂无佣金绑定',
          retry: '读取失败，点击重试',
        }}
        rowActions={(b) =>
          canManage ? (
            <Button
              size="sm"
              variant="secondary"
              aria-label={`更换 ${b.displayName} 的佣金方案`}
              onClick={() => setChanging(b)}
            >
              <ArrowLeftRight className="h-4 w-4" aria-hidden />
            </Button>
          ) : null
        }
        noun="个打手"
      />
      {changing ? <BindingDialog binding={changing} onClose={() => setChanging(null)} /> : null}
    </PaymentFrame>
  );
}
