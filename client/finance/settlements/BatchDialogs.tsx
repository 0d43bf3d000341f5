import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, useCommand } from '@/core/command';
import { ConfirmDialog } from '@/core/shell/ConfirmDialog';
import { DictionaryBadge, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { DataTable, type Column } from '@/core/list';
import { formatMinorAmount } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, CopyButton, DialogFrame, PaginationFooter, Select, message } from '@/core/ui';
import { fieldSurface, focusRing } from '@/core/ui/tokens';
import { BusinessFileEvidenceList } from '@/orders';
import {
  addBatchItems,
  confirmBatch,
  createBatch,
  fetchBatchMembers,
  fetchCandidatePage,
  removeBatchItem,
  settlementKeys,
  type SettlementBatch,
} from './api';
import { Fact } from './components/FinanceFrame';
import {
  addProblem,
  addResultText,
  confirmBlocked,
  confirmProblem,
  memberView,
  readAllPages,
  type MemberView,
} from './model/settlementRules';

const BATCH_DESCRIPTION = '结算批次在草稿阶段维护记录，确认后不可继续修改。';
const inputClass = `w-full px-2 py-1 text-sm ${fieldSurface} ${focusRing}`;

export function CreateBatchDialog({ onClose }: { onClose: () => void }) {
  const types = useDictionary('SETTLEMENT_BATCH_TYPE');
  const [batchType, setBatchType] = useState('SERVICE_PROVIDER_LABOR');
  const [remark, setRemark] = useState('');
  const command = useCommand({
    send: createBatch,
    invalidates: [settlementKeys.all],
    failureText: '结算批次操作失败',
    successText: '结算批次操作已提交',
    onSuccess: onClose,
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="创建结算批次"
      description={BATCH_DESCRIPTION}
      running={command.running}
      confirm={{
        label: '确认提交',
        onConfirm: () =>
          void command.submit({ batchType, remark: remark.trim() ? remark.trim() : null }),
      }}
    >
      <div className="flex flex-col gap-3">
        <Select
          label="批次类型"
          options={dictionaryOptions(types, ['SERVICE_PROVIDER_LABOR', 'REFERRAL'])}
          value={batchType}
          onChange={(value) => setBatchType(value ?? 'SERVICE_PROVIDER_LABOR')}
        />
        <label className="flex flex-col gap-1 text-sm">
          备注（可选）
          <textarea
            className={`min-h-16 ${inputClass}`}
            maxLength={2000}
            placeholder="填写批次相关备注说明"
            value={remark}
            onChange={(event) => setRemark(event.target.value)}
          />
        </label>
      </div>
    </CommandDialog>
  );
}

export function AddItemsDialog({
  batch,
  onClose,
}: {
  batch: SettlementBatch;
  onClose: () => void;
}) {
  const [chosen, setChosen] = useState<string[]>([]);
  const candidates = useQuery({
    queryKey: settlementKeys.candidates(batch.documentId),
    queryFn: ({ signal }) =>
      readAllPages((page) => fetchCandidatePage(batch.documentId, page, signal)),
    meta: { suppressGlobalError: true },
  });
  const command = useCommand({
    send: addBatchItems,
    invalidates: [settlementKeys.all],
    failureText: '结算批次操作失败',
    onSuccess: (result: { addedCount: number }, input) => {
      const outcome = addResultText(input.itemIds.length, result.addedCount);
      if (outcome.tone === 'warning') message.warning(outcome.text);
      else message.success(outcome.text);
      onClose();
    },
  });
  const views = (candidates.data ?? []).map(memberView);
  const problem = addProblem(chosen.length);
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="加入结算记录"
      description={BATCH_DESCRIPTION}
      size="lg"
      running={command.running}
      confirm={{
        label: '确认提交',
        disabled: problem !== null,
        onConfirm: () => {
          if (problem) {
            message.error(problem);
            return;
          }
          void command.submit({ batchId: batch.documentId, itemIds: chosen });
        },
      }}
    >
      <div className="flex flex-col gap-2">
        <Select
          multiple
          searchable
          label="选择待结算记录"
          placeholder="选择一条或多条记录"
          emptyText={candidates.isPending ? '正在读取候选记录' : '没有可加入的结算记录'}
          disabled={candidates.isError}
          options={views.map((v) => ({
            value: v.documentId,
            label: `${v.businessNo} · ${v.subject} ${formatMinorAmount(v.amountMinor)}`,
          }))}
          value={chosen}
          onChange={setChosen}
        />
        <p className="text-xs text-slate-500">
          候选由当前批次接口返回，已排除其他批次、非正金额、非待结算和待二审记录。
        </p>
        {candidates.isError ? (
          <Button variant="secondary" onClick={() => void candidates.refetch()}>
            候选记录读取失败，点击重试
          </Button>
        ) : null}
      </div>
    </CommandDialog>
  );
}

export function ConfirmBatchDialog({
  batch,
  onClose,
}: {
  batch: SettlementBatch;
  onClose: () => void;
}) {
  const methods = useDictionary('SETTLEMENT_METHOD');
  const [method, setMethod] = useState('OFFLINE_TRANSFER');
  const [voucher, setVoucher] = useState<File | null>(null);
  const [remark, setRemark] = useState(batch.remark ?? '');
  const command = useCommand({
    send: confirmBatch,
    invalidates: [settlementKeys.all],
    conflict: { reread: [settlementKeys.all] },
    failureText: '结算批次操作失败',
    successText: '结算批次操作已提交',
    onSuccess: onClose,
    // The picked file is part of the submission; its name and size say which one it is.
    fingerprint: (input) => ({
      ...input,
      voucher: input.voucher ? [input.voucher.name, input.voucher.size] : null,
    }),
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="确认批量结算"
      description={BATCH_DESCRIPTION}
      running={command.running}
      confirm={{
        label: '确认提交',
        disabled: confirmBlocked(method, remark, batch.remark),
        onConfirm: () => {
          const problem = confirmProblem(method, remark, batch.remark);
          if (problem) {
            message.error(problem);
            return;
          }
          void command.submit({
            batchId: batch.documentId,
            settlementMethod: method,
            voucher,
            remark: remark.trim() ? remark.trim() : null,
          });
        },
      }}
    >
      <div className="flex flex-col gap-3">
        <div className="grid grid-cols-3 gap-2">
          <Fact label="批次号">{batch.batchNo}</Fact>
          <Fact label="记录数">{batch.recordCount} 笔</Fact>
          <Fact label="总金额">{formatMinorAmount(batch.totalAmountMinor)}</Fact>
        </div>
        <Select
          label="结算方式"
          options={dictionaryOptions(methods, ['OFFLINE_TRANSFER', 'CASH', 'OTHER'])}
          value={method}
          onChange={(value) => setMethod(value ?? 'OFFLINE_TRANSFER')}
        />
        <label className="flex flex-col gap-1 text-sm">
          结算凭证图片（可选）
          <input
            type="file"
            accept="image/jpeg,image/png,image/webp"
            onChange={(event) => setVoucher(event.target.files?.[0] ?? null)}
          />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          {method === 'OTHER' ? '备注（其他方式必填）' : '备注（可选）'}
          <textarea
            className={`min-h-16 ${inputClass}`}
            maxLength={2000}
            value={remark}
            onChange={(event) => setRemark(event.target.value)}
          />
        </label>
        {batch.remark ? (
          <p className="text-xs text-slate-500">后端暂不支持清空已有备注，可保留或修改。</p>
        ) : null}
      </div>
    </CommandDialog>
  );
}

export function MembersDialog({ batch, onClose }: { batch: SettlementBatch; onClose: () => void }) {
  const permissions = usePermissions();
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(20);
  const [removing, setRemoving] = useState<MemberView | null>(null);
  const members = useQuery({
    queryKey: [...settlementKeys.members(batch.documentId), page, pageSize],
    queryFn: ({ signal }) => fetchBatchMembers(batch.documentId, { page, pageSize }, signal),
    meta: { suppressGlobalError: true },
  });
  const command = useCommand({
    send: removeBatchItem,
    invalidates: [settlementKeys.all],
    conflict: { reread: [settlementKeys.all] },
    failureText: '移出结算记录失败',
    successText: '结算记录已移出批次',
    onSuccess: () => setRemoving(null),
  });
  const canRemove = batch.status === 'DRAFT' && has(permissions, 'settlement.manage');
  const columns: Column<MemberView>[] = [
    {
      id: 'number',
      header: '业务编号',
      cell: (m) => (
        <span className="flex items-center gap-1 font-mono">
          {m.businessNo}
          <CopyButton text={m.businessNo} label="业务单号" />
        </span>
      ),
    },
    { id: 'subject', header: '结算主体 / 订单', cell: (m) => m.subject },
    { id: 'amount', header: '结算金额', cell: (m) => formatMinorAmount(m.amountMinor) },
    {
      id: 'status',
      header: '状态 / 生成时间',
      cell: (m) => (
        <div className="flex flex-col text-xs">
          <DictionaryBadge code="SETTLEMENT_STATUS" value={m.status} />
          <span>{formatDateTime(m.generatedAt)}</span>
        </div>
      ),
    },
  ];
  return (
    <DialogFrame
      open
      onClose={onClose}
      size="xl"
      title="结算批次成员明细"
      description="查看该批次当前包含的结算明细记录；草稿批次支持移出记录。"
      footer={
        <Button variant="secondary" onClick={onClose}>
          关闭
        </Button>
      }
    >
      <div className="flex flex-col gap-2">
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <DictionaryBadge code="SETTLEMENT_BATCH_TYPE" value={batch.batchType} />
          <DictionaryBadge code="SETTLEMENT_BATCH_STATUS" value={batch.status} />
          <span className="flex items-center gap-1">
            批次号: <span className="font-mono">{batch.batchNo}</span>
            <CopyButton text={batch.batchNo} label="批次编号" />
          </span>
          <span>记录数: {members.data?.total ?? batch.recordCount}笔</span>
          <span>总金额: {formatMinorAmount(batch.totalAmountMinor)}</span>
        </div>
        <DataTable
          label="结算批次成员"
          columns={columns}
          rows={(members.data?.items ?? []).map(memberView)}
          rowKey={(m) => m.documentId}
          loading={members.isPending}
          error={members.isError ? members.error : null}
          onRetry={() => void members.refetch()}
          texts={{
            loading: '正在读取批次明细…',
            failed: '批次成员读取失败',
            empty: '当前批次暂无明细记录',
            retry: '批次成员读取失败，点击重试',
          }}
          rowActions={(m) => (
            <Button
              size="sm"
              variant="secondary"
              aria-label={`移出 ${m.businessNo}`}
              disabled={!canRemove}
              onClick={() => setRemoving(m)}
            >
              移出
            </Button>
          )}
        />
        <PaginationFooter
          total={members.data?.total ?? 0}
          page={page}
          pageSize={pageSize}
          pageCount={members.data?.pageCount ?? 0}
          noun="条批次明细"
          loading={members.isFetching}
          onPageChange={setPage}
          onPageSizeChange={(size) => {
            setPageSize(size);
            setPage(1);
          }}
        />
      </div>
      {removing ? (
        <ConfirmDialog
          open
          title="移出这条结算记录？"
          description={`${removing.businessNo} 将从草稿批次移出，之后可再次作为其他批次的候选记录。`}
          confirmLabel="确认移出"
          busy={command.running}
          onOpenChange={(open) => {
            if (!open) setRemoving(null);
          }}
          onConfirm={() =>
            void command.submit({ batchId: batch.documentId, itemId: removing.documentId })
          }
        />
      ) : null}
    </DialogFrame>
  );
}

export function VoucherDialog({ batch, onClose }: { batch: SettlementBatch; onClose: () => void }) {
  const permissions = usePermissions();
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="结算凭证核验"
      footer={
        <Button variant="secondary" onClick={onClose}>
          关闭
        </Button>
      }
    >
      <BusinessFileEvidenceList
        title="线下结算凭证"
        files={batch.voucher ? [batch.voucher] : []}
        canAccess={has(permissions, 'order.sensitive.read')}
        permissionMessage="需要订单敏感信息读取权限才能查看结算凭证"
      />
    </DialogFrame>
  );
}
