// "发起指定打手更换申请": propose another provider for an order the owner locked to one.
import { useRef, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { DateTimePicker } from '@/core/datepicker';
import { label, useDictionary } from '@/core/dictionaries';
import { localToIso } from '@/core/list';
import { Button, Select } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { findOrderByNumber, orderKeys } from '../api';
import { dispatchKeys, fetchCandidates } from '../dispatch/api';
import type { OrderDetail } from '../model/types';
import { createChangeRequest, requestKeys } from './api';
import { createChangeProblem } from './model/requests';

type Resolved =
  | { state: 'none' }
  | { state: 'reading' }
  | { state: 'failed'; text: string }
  | { state: 'ready'; order: OrderDetail };

export function CreateChangeRequestDialog({ onClose }: { onClose: () => void }) {
  const orderStatuses = useDictionary('ORDER_STATUS');
  const [orderNo, setOrderNo] = useState('');
  const [resolved, setResolved] = useState<Resolved>({ state: 'none' });
  const [proposedId, setProposedId] = useState<string | null>(null);
  const [deadline, setDeadline] = useState('');
  const [reason, setReason] = useState('');
  const reading = useRef(0);
  const order = resolved.state === 'ready' ? resolved.order : null;
  const candidates = useQuery({
    queryKey: order ? dispatchKeys.candidates(order.documentId) : ['dispatch', 'candidates', ''],
    queryFn: ({ signal }) => fetchCandidates(order!.documentId, signal),
    enabled: order !== null,
    meta: { suppressGlobalError: true },
  });
  const designatedId = order?.designatedServiceProvider?.documentId ?? null;
  const choices = (candidates.data ?? []).filter(
    (c) => c.serviceProvider.documentId !== designatedId,
  );

  const read = () => {
    const typed = orderNo.trim();
    if (!typed) return;
    const run = ++reading.current;
    setResolved({ state: 'reading' });
    findOrderByNumber(typed).then(
      (found) => run === reading.current && setResolved({ state: 'ready', order: found }),
      (error: unknown) =>
        run === reading.current &&
        setResolved({ state: 'failed', text: error instanceof Error ? error.message : '' }),
    );
  };

  const command = useCommand({
    send: createChangeRequest,
    invalidates: [
      requestKeys.designated,
      orderKeys.all,
      ...(order ? [dispatchKeys.candidates(order.documentId)] : []),
    ],
    conflict: {
      statuses: [409, 422],
      reread: order ? [dispatchKeys.candidates(order.documentId)] : [],
      onConflict: () => read(),
    },
    failureText: '指定打手更换申请创建失败',
    successText: (result) => `${result.requestNo} 已提交老板确认`,
    onSuccess: onClose,
  });

  const problem = createChangeProblem({
    orderNo,
    resolved: resolved.state,
    designated: designatedId !== null,
    orderStatus: order?.status ?? '',
    candidates: candidates.isError ? 'failed' : candidates.data ? 'ready' : 'loading',
    proposedId,
    proposedIsCandidate: choices.some((c) => c.serviceProvider.documentId === proposedId),
    reason,
  });

  return (
    <CommandDialog
      open
      onClose={onClose}
      title="发起指定打手更换申请"
      description="仅适用于老板锁定了指定打手的订单；老板批准后，首次派单会关联该申请。"
      size="lg"
      running={command.running}
      confirm={{
        label: '提交老板确认',
        disabled: problem !== null,
        onConfirm: () => {
          if (problem || !order || !proposedId) return;
          void command.submit({
            orderId: order.documentId,
            proposedServiceProviderId: proposedId,
            reason: reason.trim(),
            proposedDeadlineAt: deadline ? localToIso(deadline) : null,
            expectedVersion: order.version,
          });
        },
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <label className="flex flex-col gap-1">
          <span className={`text-xs ${mutedText}`}>订单编号</span>
          <div className="flex gap-2">
            <input
              className={`h-8 flex-1 px-2 text-sm ${fieldSurface} ${focusRing}`}
              value={orderNo}
              onChange={(event) => {
                setOrderNo(event.target.value);
                reading.current += 1;
                setResolved({ state: 'none' });
                setProposedId(null);
              }}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  read();
                }
              }}
            />
            <Button variant="secondary" disabled={!orderNo.trim()} onClick={read}>
              读取
            </Button>
          </div>
        </label>
        {order ? (
          <dl className="grid grid-cols-[8rem_1fr] gap-1 rounded border border-slate-200 p-2 text-xs dark:border-slate-700">
            <dt className={mutedText}>订单</dt>
            <dd>
              {order.orderNo} · {order.title}
            </dd>
            <dt className={mutedText}>当前状态 / 版本</dt>
            <dd>
              {label(orderStatuses, order.status)} · v{order.version}
            </dd>
            <dt className={mutedText}>老板原指定打手</dt>
            <dd>
              {order.designatedServiceProvider?.displayName ?? '未指定'} ·{' '}
              {order.designatedServiceProvider?.serviceProviderNo ?? '—'}
            </dd>
          </dl>
        ) : null}
        {resolved.state === 'failed' && resolved.text ? (
          <p className="text-xs text-rose-600">{resolved.text}</p>
        ) : null}
        <Select
          label="拟更换打手"
          searchable
          options={choices.map((c) => ({
            value: c.serviceProvider.documentId,
            label: `${c.serviceProvider.displayName} · ${c.serviceProvider.serviceProviderNo}`,
            description: `${c.activeOrderCount} 个进行中订单 · 评分 ${c.serviceProvider.averageRating ?? '—'}`,
          }))}
          value={proposedId}
          onChange={setProposedId}
          placeholder="请选择老板需要确认的新打手"
          emptyText={order && candidates.isPending ? '正在读取可用打手…' : '没有其他符合条件的打手'}
        />
        <DateTimePicker
          label="建议服务截止（可选）"
          value={deadline}
          onChange={setDeadline}
          clearable
        />
        <ReasonField
          label="申请原因"
          placeholder="说明为什么不能继续使用老板原指定打手"
          value={reason}
          onChange={setReason}
          problemText={null}
        />
        {problem ? (
          <p role="alert" className="text-xs text-rose-600">
            {problem}
          </p>
        ) : null}
      </div>
    </CommandDialog>
  );
}
