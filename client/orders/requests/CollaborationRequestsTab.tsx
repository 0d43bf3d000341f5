// "协作打手申请": providers' requests to add or remove a collaborator or change the shares,
// reviewed once the invitee agreed.
import { useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, useCommand } from '@/core/command';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, DialogFrame, message } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { orderKeys } from '../api';
import { BusinessFileEvidenceList } from '../evidence/BusinessFileEvidenceList';
import type { CollaborationRequest } from '../model/types';
import {
  decideCollaborationRequest,
  fetchCollaborationRequest,
  requestFetcher,
  requestKeys,
} from './api';
import { noRetryOfLookup } from './lookupRetry';
import {
  COLLABORATION_LABELS,
  collaborationBadge,
  collaborationLabel,
  collaborationQuery,
  DEFAULT_COLLABORATION_FILTER,
  rateText,
  sharesSummary,
  type CollaborationFilter,
} from './model/requests';
import { NumberCell, OrderCell, ProviderShortcut, VariantBadge } from './RequestCells';

const fetchCollaborations = requestFetcher<CollaborationRequest>('dispatchCollaborationRequests');

const optionsOf = (labels: Record<string, string>, all: string) => [
  { value: 'ALL', label: all },
  ...Object.entries(labels).map(([value, text]) => ({ value, label: text })),
];

export function CollaborationRequestsTab() {
  const permissions = usePermissions();
  const [openId, setOpenId] = useState<string | null>(null);
  const list = usePagedList({
    key: requestKeys.collaboration,
    fetch: fetchCollaborations,
    defaults: DEFAULT_COLLABORATION_FILTER,
    toQuery: collaborationQuery,
    enabled: has(permissions, 'assignment.manage'),
    retry: noRetryOfLookup,
  });
  const fields: FilterField<CollaborationFilter>[] = [
    { kind: 'text', key: 'orderNo', label: '订单编号', placeholder: '输入完整订单编号' },
    {
      kind: 'select',
      key: 'requestType',
      label: '申请类型',
      options: optionsOf(COLLABORATION_LABELS.requestType, '全部类型'),
    },
    {
      kind: 'select',
      key: 'status',
      label: '申请状态',
      options: optionsOf(COLLABORATION_LABELS.status, '全部状态'),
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
  const columns: Column<CollaborationRequest>[] = [
    {
      id: 'request',
      header: '申请',
      cell: (r) => <NumberCell number={r.requestNo} copyLabel="申请编号" version={r.version} />,
    },
    {
      id: 'order',
      header: '关联订单',
      cell: (r) => <OrderCell order={r.order} fallback={r.order?.status ?? '—'} />,
    },
    {
      id: 'type',
      header: '申请类型 / 目标打手',
      cell: (r) => {
        const t = r.targetServiceProvider;
        return (
          <div className="text-xs">
            <div>{collaborationLabel('requestType', r.requestType)}</div>
            <div className={`flex items-center gap-1 ${mutedText}`}>
              {t ? `${t.displayName || t.serviceProviderNo || '—'} · ${t.serviceProviderNo}` : '—'}
              <ProviderShortcut provider={t} order={r.order} />
            </div>
          </div>
        );
      },
    },
    {
      id: 'requester',
      header: '申请人',
      cell: (r) => (
        <div className="flex items-center gap-1 text-xs">
          {r.requesterServiceProvider?.displayName} {r.requesterServiceProvider?.serviceProviderNo}
          <ProviderShortcut provider={r.requesterServiceProvider} order={r.order} />
        </div>
      ),
    },
    { id: 'reason', header: '申请原因', cell: (r) => <span className="text-xs">{r.reason}</span> },
    {
      id: 'shares',
      header: '申请后比例',
      cell: (r) => <span className="text-xs">{sharesSummary(r)}</span>,
    },
    {
      id: 'status',
      header: '状态',
      cell: (r) => (
        <VariantBadge variant={collaborationBadge(r.status)}>
          {collaborationLabel('status', r.status)}
        </VariantBadge>
      ),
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
      <FilterBar list={list} fields={fields} idPrefix="collaboration-requests" />
      <PagedTable
        list={list}
        label="协作打手申请列表"
        columns={columns}
        rowKey={(r) => r.documentId}
        texts={{
          loading: '正在读取协作打手申请…',
          failed: '协作打手申请读取失败',
          empty: '当前条件下暂无协作打手申请',
        }}
        rowActions={(r) => (
          <div className="flex gap-1">
            <Button variant="secondary" size="sm" onClick={() => setOpenId(r.documentId)}>
              详情
            </Button>
            {r.status === 'PENDING_ADMIN_REVIEW' && has(permissions, 'assignment.manage') ? (
              <Button size="sm" onClick={() => setOpenId(r.documentId)}>
                审核
              </Button>
            ) : null}
          </div>
        )}
        noun="个请求"
      />
      {openId ? (
        <CollaborationDetailDialog
          requestId={openId}
          onClose={() => setOpenId(null)}
          onChanged={list.refresh}
        />
      ) : null}
    </>
  );
}

function Row({ term, children }: { term: string; children: ReactNode }) {
  return (
    <div className="grid grid-cols-[8rem_1fr] gap-2 text-xs">
      <dt className={mutedText}>{term}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function CollaborationDetailDialog({
  requestId,
  onClose,
  onChanged,
}: {
  requestId: string;
  onClose: () => void;
  onChanged: () => void;
}) {
  const permissions = usePermissions();
  const canReview = has(permissions, 'assignment.manage');
  const [decision, setDecision] = useState<'APPROVE' | 'REJECT'>('APPROVE');
  const [note, setNote] = useState('');
  const detailKey = [...requestKeys.collaboration, 'detail', requestId] as const;
  const detail = useQuery({
    queryKey: detailKey,
    queryFn: ({ signal }) => fetchCollaborationRequest(requestId, signal),
    meta: { suppressGlobalError: true },
  });
  const request = detail.data;
  const orderId = request?.order?.documentId;
  const command = useCommand({
    send: decideCollaborationRequest,
    invalidates: [
      requestKeys.collaboration,
      ...(orderId ? [orderKeys.detail(orderId)] : []),
      orderKeys.all,
    ],
    conflict: {
      reread: [requestKeys.collaboration, detailKey],
      text: '协作申请状态或版本已变化，数据已刷新，请重新确认',
      tone: 'warning',
    },
    failureText: '协作打手申请审核失败',
    successText: (_r, input) =>
      input.decision === 'APPROVE' ? '协作打手申请已通过并生效' : '协作打手申请已驳回',
    onSuccess: () => {
      onChanged();
      onClose();
    },
  });
  const reviewing = canReview && request?.status === 'PENDING_ADMIN_REVIEW';
  const noteLength = [...note.trim()].length;
  const ready = decision === 'APPROVE' || noteLength >= 5;
  const shares = request?.collaborationShares ?? [];
  const sum = shares.reduce((total, s) => total + s.rateBps, 0);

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
        <Row term="申请类型">{collaborationLabel('requestType', request.requestType)}</Row>
        <Row term="状态 / 版本">
          {collaborationLabel('status', request.status)} / v{request.version}
        </Row>
        <Row term="申请人">
          {request.requesterServiceProvider?.displayName ?? '—'} ·{' '}
          {request.requesterServiceProvider?.serviceProviderNo ?? '—'}
        </Row>
        <Row term="目标协作打手">
          {request.targetServiceProvider
            ? `${request.targetServiceProvider.displayName} · ${request.targetServiceProvider.serviceProviderNo}`
            : '—'}
        </Row>
        <Row term="申请 / 失效时间">
          {formatDateTime(request.requestedAt)} / {formatDateTime(request.expiresAt)}
        </Row>
        <Row term="受邀响应 / 后台处理">
          {formatDateTime(request.inviteeRespondedAt)} / {formatDateTime(request.reviewedAt)}
        </Row>
        <Row term="申请原因">{request.reason}</Row>
        {request.resolutionSource ? (
          <Row term="处理结果">
            {collaborationLabel('resolutionSource', request.resolutionSource)}
            {request.reviewedByName ? ` · ${request.reviewedByName}` : ''}
            {request.resolutionReason ? `：${request.resolutionReason}` : ''}
          </Row>
        ) : null}
      </dl>
      <section className="flex flex-col gap-1">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-medium">申请后结算比例</h3>
          <span className="text-xs">合计 {rateText(sum)}</span>
        </div>
        {shares.length ? (
          <ul className="flex flex-col gap-1 text-xs">
            {shares.map((s) => (
              <li key={s.serviceProviderId} className="flex justify-between gap-2">
                <span>
                  {s.serviceProvider?.displayName ||
                    s.serviceProvider?.serviceProviderNo ||
                    '历史参与人'}
                  <span className={mutedText}>
                    {' '}
                    {s.serviceProvider?.serviceProviderNo || s.serviceProviderId} ·{' '}
                    {s.allocationStatus ?? '—'}
                  </span>
                </span>
                <span className="tabular-nums">{rateText(s.rateBps)}</span>
              </li>
            ))}
          </ul>
        ) : (
          <p className={`text-xs ${mutedText}`}>该申请没有比例调整</p>
        )}
      </section>
      <BusinessFileEvidenceList
        files={request.attachments ?? []}
        title="申请附件"
        emptyMessage="申请人未上传附件"
        canAccess={canReview}
        permissionMessage="当前账号没有查看协作申请附件的权限"
      />
      {reviewing ? (
        <section className="flex flex-col gap-2 rounded border border-slate-200 p-2 dark:border-slate-700">
          <div className="flex gap-2">
            <Button
              size="sm"
              variant={decision === 'APPROVE' ? 'primary' : 'secondary'}
              aria-pressed={decision === 'APPROVE'}
              onClick={() => setDecision('APPROVE')}
            >
              通过申请
            </Button>
            <Button
              size="sm"
              variant={decision === 'REJECT' ? 'danger' : 'secondary'}
              aria-pressed={decision === 'REJECT'}
              onClick={() => setDecision('REJECT')}
            >
              驳回申请
            </Button>
          </div>
          <label className="flex flex-col gap-1 text-xs">
            <span className={mutedText}>
              {decision === 'APPROVE' ? '审核备注（选填）' : '驳回原因'}
            </span>
            <textarea
              className={`min-h-16 p-2 text-sm ${fieldSurface} ${focusRing}`}
              maxLength={3000}
              placeholder={
                decision === 'APPROVE' ? '记录审核依据，选填' : '至少 5 个字，说明驳回原因'
              }
              value={note}
              onChange={(event) => setNote(event.target.value)}
            />
          </label>
          {decision === 'REJECT' && noteLength > 0 && noteLength < 5 ? (
            <p className="text-xs text-rose-600">驳回原因至少填写 5 个字</p>
          ) : null}
        </section>
      ) : null}
    </div>
  );

  const title = '协作打手申请详情';
  const description = request
    ? `${request.requestNo} · ${request.order?.orderNo || '订单编号暂不可用'}`
    : undefined;
  if (!reviewing || !request) {
    return (
      <DialogFrame
        open
        onClose={onClose}
        title={title}
        description={description}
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
      title={title}
      description={description}
      size="lg"
      running={command.running}
      cancelLabel="关闭"
      confirm={{
        label: decision === 'APPROVE' ? '确认通过' : '确认驳回',
        destructive: decision === 'REJECT',
        disabled: !ready,
        onConfirm: () => {
          if (!ready) {
            message.warning('驳回原因至少填写 5 个字');
            return;
          }
          void command.submit({
            id: request.documentId,
            expectedVersion: request.version,
            decision,
            reason: note.trim(),
          });
        },
      }}
    >
      {body}
    </CommandDialog>
  );
}
