// "指定打手更换申请": proposals to replace the owner's designated provider, their detail with the
// forced decision, and the first dispatch that links a usable approval.
import { useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime, serverNow } from '@/core/time';
import { Button, DialogFrame, Select } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { orderKeys } from '../api';
import { DispatchDialogs, type DispatchTarget } from '../dispatch';
import type { ServiceProviderChangeRequest } from '../model/types';
import { fetchChangeRequest, forceChangeRequest, requestFetcher, requestKeys } from './api';
import { noRetryOfLookup } from './lookupRetry';
import {
  canForce,
  changeStatusBadge,
  DEFAULT_DESIGNATED_FILTER,
  designatedActions,
  designatedQuery,
  type DesignatedFilter,
} from './model/requests';
import { NumberCell, OrderCell, ProviderShortcut, VariantBadge } from './RequestCells';

const fetchChangeRequests = requestFetcher<ServiceProviderChangeRequest>(
  'dispatchServiceProviderChangeRequests',
);

export function DesignatedRequestsTab() {
  const permissions = usePermissions();
  const statuses = useDictionary('SERVICE_PROVIDER_CHANGE_STATUS');
  const [detailId, setDetailId] = useState<string | null>(null);
  const [dispatching, setDispatching] = useState<DispatchTarget | null>(null);
  const list = usePagedList({
    key: requestKeys.designated,
    fetch: fetchChangeRequests,
    defaults: DEFAULT_DESIGNATED_FILTER,
    toQuery: designatedQuery,
    enabled: has(permissions, 'assignment.manage'),
    retry: noRetryOfLookup,
  });
  const now = serverNow();
  const fields: FilterField<DesignatedFilter>[] = [
    { kind: 'text', key: 'orderNo', label: '订单编号', placeholder: '输入完整订单编号' },
    {
      kind: 'select',
      key: 'status',
      label: '申请状态',
      options: dictionaryOptions(statuses, undefined, [{ value: 'ALL', label: '全部状态' }]),
    },
    {
      kind: 'dateRange',
      from: 'from',
      to: 'to',
      label: '申请时间',
      startLabel: '申请开始时间',
      endLabel: '申请结束时间',
    },
  ];
  const columns: Column<ServiceProviderChangeRequest>[] = [
    {
      id: 'request',
      header: '申请',
      cell: (r) => <NumberCell number={r.requestNo} copyLabel="申请编号" version={r.version} />,
    },
    { id: 'order', header: '关联订单', cell: (r) => <OrderCell order={r.order} copy={false} /> },
    {
      id: 'change',
      header: '指定打手变更',
      cell: (r) => (
        <div className="text-xs">
          <div>
            {r.originalDesignatedServiceProvider?.displayName || '—'} →{' '}
            {r.proposedServiceProvider?.displayName}
          </div>
          <div className={`flex items-center gap-1 ${mutedText}`}>
            {r.originalDesignatedServiceProvider?.serviceProviderNo || '—'} →{' '}
            {r.proposedServiceProvider?.serviceProviderNo}
            <ProviderShortcut provider={r.originalDesignatedServiceProvider} order={r.order} />
            <ProviderShortcut provider={r.proposedServiceProvider} order={r.order} />
          </div>
        </div>
      ),
    },
    {
      id: 'reason',
      header: '申请与处理原因',
      cell: (r) => (
        <div className="text-xs">
          <div>{r.reason}</div>
          {r.responseNote || r.forcedReason ? (
            <div className={mutedText}>处理：{r.responseNote || r.forcedReason}</div>
          ) : null}
        </div>
      ),
    },
    {
      id: 'status',
      header: '状态',
      cell: (r) => {
        const badge = changeStatusBadge(r, now);
        return badge.lapsed ? (
          <VariantBadge variant="destructive">批准已失效</VariantBadge>
        ) : (
          <VariantBadge variant={badge.variant}>{label(statuses, r.status)}</VariantBadge>
        );
      },
    },
    {
      id: 'time',
      header: '时间',
      cell: (r) => (
        <div className="text-xs">
          <div>申请 {formatDateTime(r.requestedAt)}</div>
          <div className={mutedText}>失效 {formatDateTime(r.expiresAt)}</div>
        </div>
      ),
    },
  ];
  return (
    <>
      <FilterBar list={list} fields={fields} idPrefix="designated-requests" />
      <PagedTable
        list={list}
        label="指定打手更换申请列表"
        columns={columns}
        rowKey={(r) => r.documentId}
        texts={{
          loading: '正在读取指定打手更换申请…',
          failed: '指定打手更换申请读取失败',
          empty: '当前条件下暂无指定打手更换申请',
        }}
        rowActions={(r) => (
          <div className="flex gap-1">
            <Button variant="secondary" size="sm" onClick={() => setDetailId(r.documentId)}>
              详情
            </Button>
            {designatedActions(r, permissions, now).dispatch ? (
              <Button
                size="sm"
                onClick={() => setDispatching({ action: 'assign', changeRequest: r })}
              >
                执行派单
              </Button>
            ) : null}
          </div>
        )}
        noun="个请求"
      />
      {detailId ? (
        <ChangeRequestDetailDialog requestId={detailId} onClose={() => setDetailId(null)} />
      ) : null}
      <DispatchDialogs target={dispatching} onClose={() => setDispatching(null)} />
    </>
  );
}

function Row({ term, children }: { term: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[7rem_1fr] gap-2 text-xs">
      <dt className={mutedText}>{term}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function ChangeRequestDetailDialog({
  requestId,
  onClose,
}: {
  requestId: string;
  onClose: () => void;
}) {
  const permissions = usePermissions();
  const statuses = useDictionary('SERVICE_PROVIDER_CHANGE_STATUS');
  const decisions = useDictionary('SERVICE_PROVIDER_CHANGE_DECISION');
  const [decision, setDecision] = useState('APPROVE');
  const [reason, setReason] = useState('');
  const detailKey = [...requestKeys.designated, 'detail', requestId] as const;
  const detail = useQuery({
    queryKey: detailKey,
    queryFn: ({ signal }) => fetchChangeRequest(requestId, signal),
    meta: { suppressGlobalError: true },
  });
  const request = detail.data;
  const command = useCommand({
    send: forceChangeRequest,
    invalidates: [requestKeys.designated, ...(request ? [orderKeys.detail(request.orderId)] : [])],
    conflict: { statuses: [409, 422], reread: [detailKey] },
    failureText: '更换申请强制处理失败',
    successText: (_r, input) =>
      input.decision === 'APPROVE' ? '更换申请已强制批准' : '更换申请已强制驳回',
    onSuccess: onClose,
  });
  const forcing = request ? canForce(request, permissions) : false;
  const ready = request?.version != null && [...reason.trim()].length >= 5;
  const provider = (p: ServiceProviderChangeRequest['proposedServiceProvider']) =>
    p ? `${p.displayName} · ${p.serviceProviderNo}` : '—';

  const body = detail.isPending ? (
    <p role="status" className={mutedText}>
      正在读取申请详情…
    </p>
  ) : detail.isError || !request ? (
    <div role="alert" className="flex flex-col items-start gap-2 text-sm">
      <span className="text-rose-600">申请详情读取失败</span>
      <Button variant="secondary" size="sm" onClick={() => void detail.refetch()}>
        重新加载
      </Button>
    </div>
  ) : (
    <div className="flex flex-col gap-3">
      <dl className="flex flex-col gap-1">
        <Row term="状态 / 版本">
          {label(statuses, request.status)} / v{request.version ?? '—'}
        </Row>
        <Row term="发起人 / 时间">
          {request.requestedByName || '—'} / {formatDateTime(request.requestedAt)}
        </Row>
        <Row term="原指定打手">{provider(request.originalDesignatedServiceProvider)}</Row>
        <Row term="拟更换打手">{provider(request.proposedServiceProvider)}</Row>
        <Row term="失效时间">{formatDateTime(request.expiresAt)}</Row>
        <Row term="建议截止">{formatDateTime(request.proposedDeadlineAt)}</Row>
        <Row term="申请原因">{request.reason}</Row>
        {request.responseNote || request.forcedReason ? (
          <Row term="处理记录">
            <div>{request.responseNote || request.forcedReason}</div>
            <div className={mutedText}>
              {request.forcedAt
                ? `强制处理人：${request.forcedByName ?? '—'} · ${formatDateTime(request.forcedAt)}`
                : `老板响应：${formatDateTime(request.respondedAt)}`}
            </div>
          </Row>
        ) : null}
      </dl>
      {forcing ? (
        <section className="flex flex-col gap-2 rounded border border-amber-300 p-2 dark:border-amber-700">
          <h3 className="text-sm font-medium">客服强制处理</h3>
          <Select
            label="处理结论"
            options={dictionaryOptions(decisions)}
            value={decision}
            onChange={(value) => setDecision(value ?? 'APPROVE')}
          />
          <ReasonField
            label="强制处理依据"
            placeholder="至少填写 5 个字，记录超时处置或人工判断依据"
            value={reason}
            onChange={setReason}
          />
        </section>
      ) : null}
    </div>
  );

  if (!forcing || !request) {
    return (
      <DialogFrame
        open
        onClose={onClose}
        title="指定打手更换申请详情"
        size="lg"
        footer={
          <Button variant="secondary" onClick={onClose}>
            关闭
          </Button>
        }
      >
        {body}
      </DialogFrame>
    );
  }
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="指定打手更换申请详情"
      size="lg"
      running={command.running}
      cancelLabel="关闭"
      confirm={{
        label: '提交强制处理',
        disabled: !ready,
        onConfirm: () =>
          void command.submit({
            id: request.documentId,
            expectedVersion: request.version ?? 0,
            decision,
            reason: reason.trim(),
          }),
      }}
    >
      {body}
    </CommandDialog>
  );
}
