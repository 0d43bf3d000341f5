// "老板改派请求": the owners' requests for another provider, their decision and execution.
import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, Select } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { DispatchDialogs, type DispatchTarget } from '../dispatch';
import type { OwnerReassignmentRequest } from '../model/types';
import { decideOwnerRequest, requestFetcher, requestKeys } from './api';
import { DEFAULT_OWNER_FILTER, ownerActions, ownerQuery, type OwnerFilter } from './model/requests';
import { NumberCell, OrderCell, ProviderShortcut, VariantBadge } from './RequestCells';
import { noRetryOfLookup } from './lookupRetry';

const fetchOwnerRequests = requestFetcher<OwnerReassignmentRequest>(
  'dispatchOwnerReassignmentRequests',
);

export function OwnerRequestsTab() {
  const permissions = usePermissions();
  const statuses = useDictionary('OWNER_REASSIGNMENT_STATUS');
  const [deciding, setDeciding] = useState<OwnerReassignmentRequest | null>(null);
  const [executing, setExecuting] = useState<DispatchTarget | null>(null);
  const list = usePagedList({
    key: requestKeys.owner,
    fetch: fetchOwnerRequests,
    defaults: DEFAULT_OWNER_FILTER,
    toQuery: ownerQuery,
    enabled: has(permissions, 'assignment.reassignment.manage'),
    retry: noRetryOfLookup,
  });
  const fields: FilterField<OwnerFilter>[] = [
    { kind: 'text', key: 'orderNo', label: '订单编号', placeholder: '输入完整订单编号' },
    {
      kind: 'select',
      key: 'status',
      label: '请求状态',
      options: dictionaryOptions(statuses, undefined, [{ value: 'ALL', label: '全部状态' }]),
    },
  ];
  const columns: Column<OwnerReassignmentRequest>[] = [
    {
      id: 'request',
      header: '请求',
      cell: (r) => <NumberCell number={r.requestNo} copyLabel="请求编号" version={r.version} />,
    },
    { id: 'order', header: '关联订单', cell: (r) => <OrderCell order={r.order} /> },
    {
      id: 'change',
      header: '打手变更',
      cell: (r) => (
        <div className="text-xs">
          <div>
            {r.currentServiceProvider?.displayName || '—'} →{' '}
            {r.preferredServiceProvider?.displayName || '未指定'}
          </div>
          <div className={`flex items-center gap-1 ${mutedText}`}>
            {r.preferredServiceProvider?.serviceProviderNo || '由客服选择'}
            <ProviderShortcut provider={r.currentServiceProvider} order={r.order} />
            <ProviderShortcut provider={r.preferredServiceProvider} order={r.order} />
          </div>
        </div>
      ),
    },
    { id: 'reason', header: '申请原因', cell: (r) => <span className="text-xs">{r.reason}</span> },
    {
      id: 'result',
      header: '处理结果',
      cell: (r) => (
        <div className="text-xs">
          <div>
            {r.status === 'PENDING'
              ? '尚未处理'
              : r.decisionReason || r.withdrawReason || '未记录处理原因'}
          </div>
          {r.respondedByNameSnapshot ? (
            <div className={mutedText}>处理人：{r.respondedByNameSnapshot}</div>
          ) : null}
          <div className={mutedText}>
            {r.appliedAt
              ? `生效于 ${formatDateTime(r.appliedAt)}`
              : r.respondedAt
                ? `处理于 ${formatDateTime(r.respondedAt)}`
                : r.withdrawnAt
                  ? `撤回于 ${formatDateTime(r.withdrawnAt)}`
                  : null}
          </div>
        </div>
      ),
    },
    {
      id: 'status',
      header: '状态',
      cell: (r) => (
        <VariantBadge
          variant={
            r.status === 'PENDING'
              ? 'secondary'
              : r.status === 'REJECTED'
                ? 'destructive'
                : 'outline'
          }
        >
          {label(statuses, r.status)}
        </VariantBadge>
      ),
    },
    {
      id: 'requestedAt',
      header: '申请时间',
      cell: (r) => <span className="text-xs">{formatDateTime(r.requestedAt)}</span>,
    },
  ];
  return (
    <>
      <FilterBar list={list} fields={fields} idPrefix="owner-requests" />
      <PagedTable
        list={list}
        label="老板改派请求列表"
        columns={columns}
        rowKey={(r) => r.documentId}
        texts={{
          loading: '正在读取老板改派请求…',
          failed: '老板改派请求读取失败',
          empty: '当前条件下暂无老板改派请求',
        }}
        rowActions={(r) => {
          const allowed = ownerActions(r, permissions);
          return (
            <div className="flex gap-1">
              {allowed.review ? (
                <Button variant="secondary" size="sm" onClick={() => setDeciding(r)}>
                  审核
                </Button>
              ) : null}
              {allowed.execute ? (
                <Button
                  size="sm"
                  onClick={() => setExecuting({ action: 'reassign', ownerRequest: r })}
                >
                  执行
                </Button>
              ) : null}
            </div>
          );
        }}
        noun="个请求"
      />
      {deciding ? (
        <OwnerDecisionDialog request={deciding} onClose={() => setDeciding(null)} />
      ) : null}
      <DispatchDialogs target={executing} onClose={() => setExecuting(null)} />
    </>
  );
}

function OwnerDecisionDialog({
  request,
  onClose,
}: {
  request: OwnerReassignmentRequest;
  onClose: () => void;
}) {
  const decisions = useDictionary('OWNER_REASSIGNMENT_DECISION');
  const [decision, setDecision] = useState<string>('APPROVE');
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: decideOwnerRequest,
    invalidates: [requestKeys.owner],
    conflict: { statuses: [409, 422], reread: [requestKeys.owner] },
    failureText: '改派请求处理失败',
    successText: (_result, input) =>
      input.decision === 'APPROVE' ? '改派请求已批准' : '改派请求已驳回',
    onSuccess: onClose,
  });
  const length = [...reason.trim()].length;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="处理老板改派请求"
      description={`${request.requestNo} · ${request.order?.orderNo || '订单编号暂不可用'}`}
      running={command.running}
      confirm={{
        label: '提交结论',
        disabled: length < 5,
        onConfirm: () =>
          void command.submit({
            id: request.documentId,
            expectedVersion: request.version,
            decision,
            reason: reason.trim(),
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className="rounded bg-slate-50 p-2 text-xs dark:bg-slate-800">{request.reason}</p>
        <Select
          label="处理结论"
          options={dictionaryOptions(decisions)}
          value={decision}
          onChange={(value) => setDecision(value ?? 'APPROVE')}
        />
        <ReasonField
          label="处理原因"
          value={reason}
          onChange={setReason}
          problemText={length > 0 && length < 5 ? '处理原因至少填写 5 个字' : null}
        />
      </div>
    </CommandDialog>
  );
}
