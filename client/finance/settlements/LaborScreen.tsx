import { useState } from 'react';
import {
  FilterBar,
  FilterFieldBox,
  PagedTable,
  usePagedList,
  type Column,
  type FilterField,
} from '@/core/list';
import { DictionaryBadge, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { saveBlob } from '@/core/download/saveBlob';
import { formatBps, formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, CopyButton, message } from '@/core/ui';
import {
  adjustLabor,
  exportSettlements,
  fetchLaborSettlements,
  settlementKeys,
  type ProviderSettlement,
} from './api';
import { AdjustDialog, type AdjustTexts } from './AdjustDialog';
import { AdjustmentText, StatusSelect } from './components/cells';
import { FinanceFrame } from './components/FinanceFrame';
import { LaborSummary } from './components/RecordSummary';
import { FreezeDialog } from './FreezeDialog';
import {
  applyLaborFilter,
  DEFAULT_LABOR_FILTER,
  exportQuery,
  SETTLEMENT_STATUSES,
  type LaborFilter,
} from './model/filters';
import { datedFileName } from './model/settlementRules';

const ADJUST_TEXTS: AdjustTexts = {
  title: '调整打手劳务',
  description: '金额按元录入，提交时精确转换为人民币分；高额调账将自动触发财务二审流程。',
  deltaLabel: '增减金额（元，支持负数）',
  reasonCodeLabel: '调账原因分类',
  reasonLabel: '操作原因与说明',
  successText: '结算操作已提交',
  failureText: '结算操作失败',
  missingText: '未选择结算记录',
  reasonLine: () => '至少 5 个字，最多 2000 个字',
  withVersion: true,
};

export default function LaborScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('SETTLEMENT_STATUS');
  const [adjusting, setAdjusting] = useState<ProviderSettlement | null>(null);
  const [freezing, setFreezing] = useState<ProviderSettlement | null>(null);
  const [exporting, setExporting] = useState(false);
  const list = usePagedList({
    key: settlementKeys.labor,
    fetch: fetchLaborSettlements,
    defaults: DEFAULT_LABOR_FILTER,
    toQuery: applyLaborFilter,
    enabled: has(permissions, 'settlement.read'),
  });

  const fields: readonly FilterField<LaborFilter>[] = [
    {
      kind: 'text',
      key: 'serviceProviderNo',
      label: '打手编号',
      placeholder: '输入 D 开头打手编号',
    },
    {
      kind: 'dateRange',
      from: 'from',
      to: 'to',
      label: '生成时间',
      startLabel: '开始时间',
      endLabel: '结束时间',
      withTime: true,
    },
  ];

  const runExport = async () => {
    setExporting(true);
    try {
      const blob = await exportSettlements(exportQuery(list.applied, 'SERVICE_PROVIDER_LABOR'));
      saveBlob(blob, datedFileName('打手劳务结算', new Date()));
      message.success('打手劳务结算已导出');
    } catch (error) {
      message.error(error instanceof Error && error.message ? error.message : '结算导出失败');
    } finally {
      setExporting(false);
    }
  };

  const columns: Column<ProviderSettlement>[] = [
    {
      id: 'number',
      header: '结算单 / 关联订单',
      cell: (r) => (
        <div className="flex flex-col">
          <span className="flex items-center gap-1 font-mono">
            {r.settlementNo}
            <CopyButton text={r.settlementNo} label="结算单号" />
          </span>
          <span className="flex items-center gap-1 text-xs text-slate-500">
            订单: <span className="font-mono">{r.orderNo}</span>
            <CopyButton text={r.orderNo} label="订单编号" />
          </span>
        </div>
      ),
    },
    {
      id: 'provider',
      header: '打手信息',
      cell: (r) => (
        <div className="flex flex-col">
          <span>{r.serviceProvider?.displayName || '—'}</span>
          <span className="flex items-center gap-1 text-xs text-slate-500">
            {r.serviceProvider?.serviceProviderNo ? (
              <>
                <span className="font-mono">{r.serviceProvider.serviceProviderNo}</span>
                <CopyButton text={r.serviceProvider.serviceProviderNo} label="打手编号" />
              </>
            ) : (
              '无编号'
            )}
          </span>
        </div>
      ),
    },
    {
      id: 'base',
      header: '分成基数与费率',
      cell: (r) => (
        <div className="flex flex-col">
          <span>{formatMinorAmount(r.orderBaseAmountMinor)}</span>
          <span className="text-xs text-slate-500">
            协作 {formatBps(r.collaborationRateBps, 1)} · 方案 {formatBps(r.onboardingRateBps, 1)}
          </span>
        </div>
      ),
    },
    {
      id: 'amount',
      header: '劳务金额明细',
      cell: (r) => (
        <div className="flex flex-col">
          <strong>{formatMinorAmount(r.finalAmountMinor)}</strong>
          <span className="text-xs text-slate-500">
            基础 {formatMinorAmount(r.baseAmountMinor)}{' '}
            <AdjustmentText amount={r.adjustmentAmountMinor} />
          </span>
        </div>
      ),
    },
    {
      id: 'status',
      header: '结算状态',
      cell: (r) => (
        <div className="flex flex-wrap items-center gap-1">
          <DictionaryBadge code="SETTLEMENT_STATUS" value={r.status} />
          {r.financialApprovalStatus === 'PENDING_SECOND' ? (
            <span className="rounded bg-amber-100 px-1.5 text-xs text-amber-700">待二审</span>
          ) : null}
        </div>
      ),
    },
    {
      id: 'times',
      header: '时间节点',
      cell: (r) => (
        <div className="flex flex-col text-xs">
          <span>生成: {formatDateTime(r.generatedAt)}</span>
          {r.settledAt ? <span>结算: {formatDateTime(r.settledAt)}</span> : null}
          {r.effectiveFreezeUntil ? (
            <span className={r.status === 'FROZEN' ? 'font-medium text-amber-600' : ''}>
              释放: {formatDateTime(r.effectiveFreezeUntil)}
            </span>
          ) : null}
        </div>
      ),
    },
  ];

  return (
    <FinanceFrame
      title="打手劳务"
      description="维护打手劳务结算、调账与钱包佣金冻结；可操作能力和释放时间以后端返回为准。"
      refresh={{ label: '刷新打手劳务', busy: list.busy, onRefresh: list.refresh }}
      actions={
        <Button
          variant="secondary"
          disabled={!has(permissions, 'settlement.export') || exporting}
          onClick={() => void runExport()}
        >
          导出
        </Button>
      }
    >
      <FilterBar list={list} fields={fields} idPrefix="provider-labor">
        <FilterFieldBox label="状态">
          <StatusSelect
            value={list.edited.status}
            options={dictionaryOptions(
              statuses,
              [...SETTLEMENT_STATUSES],
              [{ value: 'ALL', label: '全部状态' }],
            )}
            onChange={(status) => list.replace({ ...list.edited, status })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="打手劳务结算"
        columns={columns}
        rowKey={(r) => r.documentId}
        rowProps={(r) => ({ 'data-settlement-no': r.settlementNo })}
        texts={{
          loading: '正在读取打手劳务…',
          failed: '打手劳务读取失败',
          empty: '暂无打手结算',
          retry: '读取失败，点击重试',
        }}
        rowActions={(r) => (
          <div className="flex gap-1">
            <Button
              size="sm"
              variant="secondary"
              disabled={!has(permissions, 'settlement.manage') || !r.canAdjust}
              onClick={() => setAdjusting(r)}
            >
              调账
            </Button>
            <Button
              size="sm"
              variant="secondary"
              disabled={!has(permissions, 'settlement.freeze.manage') || !r.canManageFreeze}
              onClick={() => setFreezing(r)}
            >
              管理冻结
            </Button>
          </div>
        )}
        noun="条劳务结算"
      />
      {adjusting ? (
        <AdjustDialog
          target={adjusting}
          summary={<LaborSummary record={adjusting} />}
          texts={ADJUST_TEXTS}
          send={adjustLabor}
          onClose={() => setAdjusting(null)}
        />
      ) : null}
      {freezing ? (
        <FreezeDialog
          target={freezing}
          summary={<LaborSummary record={freezing} />}
          onClose={() => setFreezing(null)}
        />
      ) : null}
    </FinanceFrame>
  );
}
