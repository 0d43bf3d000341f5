import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { label, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { usePermissions, has } from '@/core/session';
import { Button, Select, message } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { fetchOrderDetail, findOrderByNumber, orderKeys } from '../api';
import type { OrderDetail } from '../model/types';
import { quoteKeys, sendQuoteCommand, type QuoteQueueRow } from './api';
import {
  QUOTE_COMMAND_TITLES,
  checkQuoteForm,
  confirmDisabled,
  editOrderNo,
  isRestorableOrder,
  matchedOrder,
  openQuoteForm,
  quoteCommandSubtitle,
  quoteSummaryText,
  restoreCandidates,
  versionLocked,
  withResolvedOrder,
  type QuoteCommandKind,
  type QuoteForm,
  type QuoteSubmission,
} from './model/quoteCommand';

export interface QuoteDialogTarget {
  kind: QuoteCommandKind;
  row: QuoteQueueRow | null;
}

/** How the dialog reads an order; the order screens' readers unless a test stands in. */
export interface OrderReaders {
  byId: (orderId: string, signal?: AbortSignal) => Promise<OrderDetail>;
  byNumber: (orderNo: string) => Promise<OrderDetail>;
}

const ORDER_READERS: OrderReaders = {
  byId: fetchOrderDetail,
  byNumber: findOrderByNumber,
};

type Reading = { state: 'idle' } | { state: 'reading' } | { state: 'failed'; text: string };

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing} disabled:opacity-60`;

function Field({ label: text, children, id }: { label: string; id: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className={`text-xs ${mutedText}`}>
        {text}
      </label>
      {children}
    </div>
  );
}

export interface QuoteCommandDialogProps {
  target: QuoteDialogTarget;
  onClose: () => void;
  readers?: OrderReaders;
}

/**
 * One quote command: submit and cancel from a row, replace from the header by order number,
 * restore from either. The caller mounts it anew for each opening, so every opening starts from
 * the row's number and version.
 */
export function QuoteCommandDialog({
  target,
  onClose,
  readers = ORDER_READERS,
}: QuoteCommandDialogProps) {
  const id = useId();
  const permissions = usePermissions();
  const access = { canReadOrder: has(permissions, 'order.read') };
  const quoteStatuses = useDictionary('QUOTE_STATUS');
  const orderStatuses = useDictionary('ORDER_STATUS');
  const quoteLabel = (status: string) => label(quoteStatuses, status);
  const orderLabel = (status: string) => label(orderStatuses, status);

  const [form, setForm] = useState<QuoteForm>(() => openQuoteForm(target.kind, target.row));
  const { kind } = form;
  const fromRow = form.rowOrderId !== null;
  const readsOrder = kind === 'replace' || kind === 'restore';
  // From a row the order is read by its id as the dialog opens.
  const readsRow = readsOrder && fromRow && access.canReadOrder;
  const [reading, setReading] = useState<Reading>(() =>
    readsRow ? { state: 'reading' } : { state: 'idle' },
  );
  const readAbort = useRef<AbortController | null>(null);

  const command = useCommand({
    send: (submission: QuoteSubmission, key) => sendQuoteCommand(submission, key),
    invalidates: [quoteKeys.all, orderKeys.all],
    // The order changed meanwhile: the queue and the order are read again, the dialog stays.
    conflict: { reread: [quoteKeys.all, orderKeys.all] },
    failureText: '报价操作失败',
    successText: kind === 'restore' ? '已生成新的报价版本' : '报价操作已提交',
    onSuccess: onClose,
  });

  /** Runs one read; a newer read or closing the dialog drops its answer. */
  const track = (load: (signal: AbortSignal) => Promise<OrderDetail>) => {
    readAbort.current?.abort();
    const controller = new AbortController();
    readAbort.current = controller;
    load(controller.signal).then(
      (order) => {
        if (controller.signal.aborted) return;
        setReading({ state: 'idle' });
        setForm((current) => withResolvedOrder(current, order, access.canReadOrder));
      },
      (error: unknown) => {
        if (controller.signal.aborted) return;
        const text = error instanceof Error ? error.message : String(error);
        setReading({ state: 'failed', text });
      },
    );
  };

  const rowOrderId = form.rowOrderId;
  useEffect(() => {
    if (readsRow && rowOrderId) track((signal) => readers.byId(rowOrderId, signal));
    return () => readAbort.current?.abort();
    // Read once per opening; the dialog is mounted anew for each.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const readByNumber = () => {
    const orderNo = form.orderNo.trim();
    if (!orderNo) return;
    setReading({ state: 'reading' });
    track(() => readers.byNumber(orderNo));
  };

  const matched = matchedOrder(form);
  const candidates = kind === 'restore' && matched ? restoreCandidates(matched.quoteSummary) : [];
  const summaryText = matched ? quoteSummaryText(matched.quoteSummary, quoteLabel) : '';
  const set = (change: Partial<QuoteForm>) => setForm((current) => ({ ...current, ...change }));

  const confirm = () => {
    const check = checkQuoteForm(form, access);
    if (!check.ok) {
      message.warning(check.text);
      return;
    }
    void command.submit(check.submission);
  };

  const noReadText =
    kind === 'replace' && !fromRow
      ? '当前账号没有 order.read，无法按订单编号精确解析订单，因此不能从此入口重新报价。'
      : kind === 'restore'
        ? '当前账号没有 order.read，无法按订单编号精确解析订单并核对最新状态和版本，因此不能提交恢复操作。'
        : null;

  return (
    <CommandDialog
      open
      onClose={onClose}
      title={QUOTE_COMMAND_TITLES[kind]}
      description={quoteCommandSubtitle(kind)}
      size="lg"
      running={command.running}
      confirm={{
        label: '确认提交',
        onConfirm: confirm,
        disabled: confirmDisabled(form, access, command.running),
        destructive: kind === 'cancel',
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <div className="grid grid-cols-[1fr_10rem] items-end gap-2">
          <Field label="订单编号" id={`${id}-order-no`}>
            <div className="flex gap-2">
              <input
                id={`${id}-order-no`}
                className={inputClass}
                placeholder="输入订单编号"
                value={form.orderNo}
                disabled={fromRow}
                onChange={(event) => setForm((current) => editOrderNo(current, event.target.value))}
                onKeyDown={(event) => {
                  if (event.key === 'Enter' && readsOrder && !fromRow && access.canReadOrder) {
                    event.preventDefault();
                    readByNumber();
                  }
                }}
              />
              {readsOrder && !fromRow ? (
                <Button
                  variant="secondary"
                  disabled={
                    !access.canReadOrder || !form.orderNo.trim() || reading.state === 'reading'
                  }
                  onClick={readByNumber}
                >
                  读取订单上下文
                </Button>
              ) : null}
            </div>
          </Field>
          <Field label="订单业务版本" id={`${id}-version`}>
            <input
              id={`${id}-version`}
              type="number"
              min={1}
              step={1}
              className={inputClass}
              value={form.version}
              disabled={versionLocked(form, access.canReadOrder)}
              onChange={(event) => set({ version: event.target.value })}
            />
          </Field>
        </div>

        {readsOrder && !access.canReadOrder && noReadText ? (
          <p className="rounded border border-amber-200 bg-amber-50 p-2 text-amber-800 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-200">
            {noReadText}
          </p>
        ) : null}
        {reading.state === 'reading' ? (
          <p className={mutedText} role="status">
            {kind === 'restore'
              ? '正在读取订单状态、最新版本和当前报价…'
              : '正在按订单编号读取最新上下文…'}
          </p>
        ) : null}
        {reading.state === 'failed' ? (
          <p className="text-rose-600" role="alert">
            订单上下文读取失败：{reading.text}
          </p>
        ) : null}
        {matched && reading.state !== 'reading' ? (
          <div
            className="rounded border border-slate-200 p-2 dark:border-slate-700"
            data-testid="quote-order-context"
          >
            <div className="font-medium">
              {matched.orderNo} · {matched.title}
            </div>
            <div className={mutedText}>
              {orderLabel(matched.status)} · v{matched.version}
            </div>
          </div>
        ) : null}

        {kind === 'restore' ? (
          <RestoreFields
            id={id}
            form={form}
            summaryText={summaryText}
            notRestorableText={
              matched && !isRestorableOrder(matched)
                ? `当前订单不处于${orderLabel('PENDING_QUOTE')}或${orderLabel('PENDING_OWNER_CONFIRMATION')}状态，后端会拒绝恢复。`
                : null
            }
            candidates={candidates.map((candidate) => ({
              value: candidate.documentId,
              label: `${candidate.quoteNo} · v${candidate.version} · ${quoteLabel(candidate.status)}`,
              description: `原报价 ${formatMinorAmount(candidate.ownerAmountMinor)}`,
            }))}
            explanation={`当前 Admin API 只返回${quoteLabel('ACTIVE')}或${quoteLabel('ACCEPTED')}的当前报价，不提供历史报价列表或终态报价资源标识， 因此无法在桌面端生成可靠的历史候选。请从已有审计记录取得本订单的${quoteLabel('EXPIRED')}、${quoteLabel('SUPERSEDED')}或${quoteLabel('CANCELLED')}报价资源标识；系统不会把当前报价伪装成可恢复版本。`}
            onQuoteId={(quoteId) => set({ quoteId })}
          />
        ) : null}

        {kind === 'submit' || kind === 'replace' ? (
          <div className="grid grid-cols-3 gap-2">
            <Field label="报价金额（元）" id={`${id}-amount`}>
              <input
                id={`${id}-amount`}
                inputMode="decimal"
                className={inputClass}
                value={form.amount}
                onChange={(event) => set({ amount: event.target.value })}
              />
            </Field>
            <Field label="预计时长（分钟）" id={`${id}-duration`}>
              <input
                id={`${id}-duration`}
                type="number"
                min={1}
                step={1}
                className={inputClass}
                value={form.duration}
                onChange={(event) => set({ duration: event.target.value })}
              />
            </Field>
            <Field label="成本扣减（%）" id={`${id}-cost`}>
              <input
                id={`${id}-cost`}
                type="number"
                min={0}
                max={100}
                step={0.01}
                className={inputClass}
                value={form.cost}
                onChange={(event) => set({ cost: event.target.value })}
              />
            </Field>
            <div className="col-span-3">
              <Field label="报价说明" id={`${id}-description`}>
                <textarea
                  id={`${id}-description`}
                  className={`min-h-16 p-2 text-sm ${fieldSurface} ${focusRing}`}
                  maxLength={2000}
                  value={form.description}
                  onChange={(event) => set({ description: event.target.value })}
                />
              </Field>
            </div>
          </div>
        ) : null}

        {kind !== 'submit' ? (
          <ReasonField
            label={kind === 'replace' ? '调整原因' : '操作原因'}
            min={1}
            value={form.reason}
            onChange={(reason) => set({ reason })}
          />
        ) : null}
      </div>
    </CommandDialog>
  );
}

function RestoreFields({
  id,
  form,
  summaryText,
  notRestorableText,
  candidates,
  explanation,
  onQuoteId,
}: {
  id: string;
  form: QuoteForm;
  summaryText: string;
  notRestorableText: string | null;
  candidates: { value: string; label: string; description: string }[];
  explanation: string;
  onQuoteId: (quoteId: string) => void;
}) {
  return (
    <div className="flex flex-col gap-2">
      {summaryText ? <p>当前报价：{summaryText}</p> : null}
      {notRestorableText ? (
        <p className="text-amber-700 dark:text-amber-300" role="alert">
          {notRestorableText}
        </p>
      ) : null}
      {candidates.length > 0 ? (
        <Select
          label="选择终态报价版本"
          options={candidates}
          value={form.quoteId || null}
          onChange={(value) => onQuoteId(value ?? '')}
        />
      ) : (
        <>
          <p className={`text-xs ${mutedText}`}>{explanation}</p>
          <Field label="终态报价资源标识（受限手工回填）" id={`${id}-quote-id`}>
            <input
              id={`${id}-quote-id`}
              className={inputClass}
              placeholder="仅填写本订单的终态报价资源标识"
              value={form.quoteId}
              onChange={(event) => onQuoteId(event.target.value)}
            />
          </Field>
        </>
      )}
    </div>
  );
}
