import { useState } from 'react';
import {
  FilterBar,
  FilterFieldBox,
  PagedTable,
  usePagedList,
  type Column,
  type FilterField,
} from '@/core/list';
import {
  DictionaryBadge,
  label,
  options as dictionaryOptions,
  useDictionary,
} from '@/core/dictionaries';
import { saveBlob } from '@/core/download/saveBlob';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, CopyButton, Select, message } from '@/core/ui';
import { exportSettlements, fetchBatches, settlementKeys, type SettlementBatch } from './api';
import {
  AddItemsDialog,
  ConfirmBatchDialog,
  CreateBatchDialog,
  MembersDialog,
  VoucherDialog,
} from './BatchDialogs';
import { StatusSelect } from './components/cells';
import { FinanceFrame } from './components/FinanceFrame';
import { applyBatchFilter, DEFAULT_BATCH_FILTER, type BatchFilter } from './model/filters';

type Opened =
  { kind: 'create' } | { kind: 'add' | 'confirm' | 'members' | 'voucher'; batch: SettlementBatch };

const FIELDS: readonly FilterField<BatchFilter>[] = [
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '创建时间',
    startLabel: '开始时间',
    endLabel: '结束时间',
    withTime: true,
  },
];

export default function BatchesScreen() {
  const permissions = usePermissions();
  const types = useDictionary('SETTLEMENT_BATCH_TYPE');
  const statuses = useDictionary('SETTLEMENT_BATCH_STATUS');
  const sources = useDictionary('SETTLEMENT_BATCH_SOURCE');
  const methods = useDictionary('SETTLEMENT_METHOD');
  const [opened, setOpened] = useState<Opened | null>(null);
  const [exporting, setExporting] = useState<string | null>(null);
  const list = usePagedList({
    key: settlementKeys.batches,
    fetch: fetchBatches,
    defaults: DEFAULT_BATCH_FILTER,
    toQuery: applyBatchFilter,
    enabled: has(permissions, 'settlement.read'),
  });
  const canManage = has(permissions, 'settlement.manage');
  const close = () => setOpened(null);

  const runExport = async (batch: SettlementBatch) => {
    setExporting(batch.documentId);
    try {
      const blob = await exportSettlements({ batchId: batch.documentId, type: batch.batchType });
      saveBlob(blob, `${batch.batchNo}-结算清单.xlsx`);
      message.success('批次结算清单已导出');
    } catch (error) {
      message.error(error instanceof Error && error.message ? error.message : '结算导出失败');
    } finally {
      setExporting(null);
    }
  };

  const columns: Column<SettlementBatch>[] = [
    {
      id: 'number',
      header: '批次编号 / 来源',
      cell: (b) => (
        <div className="flex flex-col">
          <span className="flex items-center gap-1 font-mono">
            {b.batchNo}
            <CopyButton text={b.batchNo} label="批次编号" />
          </span>
          <span className="text-xs text-slate-500">
            来源:{b.source ? label(sources, b.source) : '系统自建'}
          </span>
        </div>
      ),
    },
    {
      id: 'type',
      header: '批次类型',
      cell: (b) => <DictionaryBadge code="SETTLEMENT_BATCH_TYPE" value={b.batchType} />,
    },
    {
      id: 'size',
      header: '规模与总金额',
      cell: (b) => (
        <div className="flex flex-col">
          <strong>{formatMinorAmount(b.totalAmountMinor)}</strong>
          <span className="text-xs text-slate-500">共 {b.recordCount} 笔记录</span>
        </div>
      ),
    },
    {
      id: 'status',
      header: '状态 / 方式',
      cell: (b) => (
        <div className="flex flex-col gap-0.5">
          <DictionaryBadge code="SETTLEMENT_BATCH_STATUS" value={b.status} />
          <span className="text-xs text-slate-500">
            {b.settlementMethod ? label(methods, b.settlementMethod) : '待确认方式'}
          </span>
        </div>
      ),
    },
    {
      id: 'times',
      header: '创建 / 确认时间',
      cell: (b) => (
        <div className="flex flex-col text-xs">
          <span>
            建: {formatDateTime(b.createdAtBusiness)} ({b.createdByAdminId ?? '—'})
          </span>
          <span>
            {b.confirmedAt
              ? `确: ${formatDateTime(b.confirmedAt)} (${b.confirmedByAdminId ?? '—'})`
              : '尚未确认'}
          </span>
        </div>
      ),
    },
    {
      id: 'voucher',
      header: '凭证与备注',
      cell: (b) => (
        <div className="flex flex-col items-start gap-0.5 text-xs">
          {b.voucher ? (
            <Button
              size="sm"
              variant="ghost"
              aria-label={`查看结算凭证 ${b.voucher.fileNo}`}
              onClick={() => setOpened({ kind: 'voucher', batch: b })}
            >
              {b.voucher.fileNo}
            </Button>
          ) : (
            <span>无凭证</span>
          )}
          <span className="text-slate-500">{b.remark || '暂无备注'}</span>
        </div>
      ),
    },
  ];

  return (
    <FinanceFrame
      title="结算批次"
      description="将待结算记录加入线下批次，草稿确认后记录不可继续修改。"
      refresh={{ label: '刷新结算批次', busy: list.busy, onRefresh: list.refresh }}
      actions={
        canManage ? <Button onClick={() => setOpened({ kind: 'create' })}>新建批次</Button> : null
      }
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="settlement-batches">
        <FilterFieldBox label="批次类型">
          <Select
            aria-label="批次类型"
            options={dictionaryOptions(
              types,
              ['SERVICE_PROVIDER_LABOR', 'REFERRAL'],
              [{ value: 'ALL', label: '全部批次' }],
            )}
            value={list.edited.batchType}
            onChange={(batchType) => list.set('batchType', batchType ?? 'ALL')}
          />
        </FilterFieldBox>
        <FilterFieldBox label="状态">
          <StatusSelect
            value={list.edited.status}
            options={dictionaryOptions(
              statuses,
              ['DRAFT', 'CONFIRMED', 'VOID'],
              [{ value: 'ALL', label: '全部状态' }],
            )}
            onChange={(status) => list.replace({ ...list.edited, status })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="结算批次"
        columns={columns}
        rowKey={(b) => b.documentId}
        rowProps={(b) => ({ 'data-batch-no': b.batchNo })}
        texts={{
          loading: '正在读取结算批次…',
          failed: '结算批次读取失败',
          empty: '暂无结算批次',
          retry: '读取失败，点击重试',
        }}
        rowActions={(b) => (
          <div className="flex flex-wrap gap-1">
            <Button
              size="sm"
              variant="secondary"
              onClick={() => setOpened({ kind: 'members', batch: b })}
            >
              明细
            </Button>
            {has(permissions, 'settlement.export') ? (
              <Button
                size="sm"
                variant="secondary"
                disabled={exporting !== null}
                onClick={() => void runExport(b)}
              >
                导出
              </Button>
            ) : null}
            {b.status === 'DRAFT' && canManage ? (
              <>
                <Button
                  size="sm"
                  variant="secondary"
                  onClick={() => setOpened({ kind: 'add', batch: b })}
                >
                  加入
                </Button>
                <Button
                  size="sm"
                  disabled={b.recordCount < 1}
                  onClick={() => setOpened({ kind: 'confirm', batch: b })}
                >
                  确认结算
                </Button>
              </>
            ) : null}
          </div>
        )}
        noun="个结算批次"
      />
      {opened?.kind === 'create' ? <CreateBatchDialog onClose={close} /> : null}
      {opened?.kind === 'add' ? <AddItemsDialog batch={opened.batch} onClose={close} /> : null}
      {opened?.kind === 'confirm' ? (
        <ConfirmBatchDialog batch={opened.batch} onClose={close} />
      ) : null}
      {opened?.kind === 'members' ? <MembersDialog batch={opened.batch} onClose={close} /> : null}
      {opened?.kind === 'voucher' ? <VoucherDialog batch={opened.batch} onClose={close} /> : null}
    </FinanceFrame>
  );
}
