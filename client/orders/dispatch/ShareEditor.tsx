// "生效后的完整合作分成": one row per share, the after-sales switch and the confirmation box.
import { useId, useState } from 'react';
import { label, useDictionary } from '@/core/dictionaries';
import { formatDateTime } from '@/core/time';
import { ConfirmDialog } from '@/core/shell/ConfirmDialog';
import { CopyButton } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { ConversationShortcut } from '../components/ConversationShortcut';
import { TextBadge } from '../components/StatusBadge';
import type { DispatchAction } from '../model/orderActions';
import type { DispatchCandidate, Participant, ServiceProviderOption } from '../model/types';
import {
  percentLabel,
  RATE_WHOLE_BPS,
  shareSum,
  sharesComplete,
  withAfterSale,
  withPercent,
  type ShareRow,
} from './model/shares';

export interface ShareEditorProps {
  action: DispatchAction;
  rows: readonly ShareRow[];
  minimum: number;
  targetId: string | null;
  removeId: string | null;
  candidates: readonly DispatchCandidate[];
  options: readonly ServiceProviderOption[];
  participants: readonly Participant[];
  orderId: string;
  orderNo?: string;
  confirmed: boolean;
  /** Every change of a row unticks the confirmation. */
  onRowsChange: (rows: ShareRow[]) => void;
  onConfirmedChange: (confirmed: boolean) => void;
}

interface Shown {
  name: string | null;
  number: string | null;
}

function who(
  id: string,
  row: ShareRow | null,
  candidates: readonly DispatchCandidate[],
  options: readonly ServiceProviderOption[],
  participants: readonly Participant[],
): Shown {
  const candidate = candidates.find((c) => c.serviceProvider.documentId === id)?.serviceProvider;
  const option = options.find((o) => o.documentId === id);
  const allocation = row?.allocation?.serviceProvider;
  const participant = participants.find(
    (p) => p.serviceProvider?.documentId === id,
  )?.serviceProvider;
  const refs = [candidate, option, allocation, participant];
  return {
    name: refs.map((r) => r?.displayName?.trim()).find(Boolean) ?? null,
    number: refs.map((r) => r?.serviceProviderNo?.trim()).find(Boolean) ?? null,
  };
}

export function ShareEditor(props: ShareEditorProps) {
  const { action, rows, targetId, removeId, participants } = props;
  const baseId = useId();
  const participationStatus = useDictionary('SERVICE_PROVIDER_PARTICIPATION_STATUS');
  const participationType = useDictionary('SERVICE_PROVIDER_PARTICIPATION_TYPE');
  const [asking, setAsking] = useState<string | null>(null);
  const sum = shareSum(rows);
  const complete = sharesComplete(rows, props.minimum);
  const counted = rows.filter((r) => r.afterSaleCountEnabled).length;
  const sharing = rows.filter((r) => Number.isFinite(r.rateBps) && r.rateBps > 0).length;
  const change = (next: ShareRow[]) => {
    props.onRowsChange(next);
    props.onConfirmedChange(false);
  };
  const askingRow = rows.find((r) => r.serviceProviderId === asking) ?? null;
  const askingName = askingRow
    ? (who(askingRow.serviceProviderId, askingRow, props.candidates, props.options, participants)
        .name ?? '未返回打手名称')
    : '';
  const replacedOutside = participants.filter(
    (p) =>
      p.status === 'REPLACED' &&
      !rows.some((r) => r.serviceProviderId === p.serviceProvider?.documentId),
  );

  return (
    <section className="flex flex-col gap-2 rounded border border-slate-200 p-2 dark:border-slate-700">
      <div className="flex items-center justify-between gap-2">
        <div>
          <h3 className="text-sm font-medium">生效后的完整合作分成</h3>
          <p className={`text-xs ${mutedText}`}>比例可为 0%，但全部参与打手合计必须为 100%</p>
        </div>
        <span
          className={`rounded border px-1.5 text-xs ${sum === RATE_WHOLE_BPS ? 'border-emerald-300 bg-emerald-50 text-emerald-700' : 'border-amber-300 bg-amber-50 text-amber-700'}`}
        >
          合计 {percentLabel(sum)}%
        </span>
      </div>
      <ul className="flex flex-col gap-2">
        {rows.map((row) => {
          const id = row.serviceProviderId;
          const shown = who(id, row, props.candidates, props.options, participants);
          const name = shown.name ?? '未返回打手名称';
          const participant = participants.find((p) => p.serviceProvider?.documentId === id);
          const lead = participant?.isLead || row.allocation?.participationType === 'INITIAL';
          const role =
            action === 'reassign' && id === targetId ? '新主打手' : lead ? '主打手' : '协作打手';
          const replaced =
            row.allocation?.status === 'REPLACED' || participant?.status === 'REPLACED';
          const fieldId = `${baseId}-${id}`;
          return (
            <li
              key={id}
              className="flex flex-wrap items-center gap-2 rounded bg-slate-50 p-2 dark:bg-slate-800"
              data-share-row={id}
            >
              <div className="min-w-0 flex-1">
                <div className="flex flex-wrap items-center gap-1">
                  <span className="truncate font-medium">{name}</span>
                  <TextBadge tone={role === '协作打手' ? 'neutral' : 'sky'}>{role}</TextBadge>
                  {replaced ? <TextBadge>已退出</TextBadge> : null}
                  {removeId === id ? <TextBadge tone="destructive">本次移除</TextBadge> : null}
                </div>
                <div className="flex items-center gap-1 font-mono text-xs text-slate-500">
                  {shown.number ?? '打手编号暂不可用'}
                  {shown.number ? <CopyButton text={shown.number} label="打手编号" /> : null}
                  <ConversationShortcut
                    targetType="SERVICE_PROVIDER"
                    businessNo={shown.number}
                    displayName={name}
                    sourceOrderId={props.orderId}
                    sourceOrderNo={props.orderNo}
                  />
                </div>
              </div>
              <label htmlFor={fieldId} className={`text-xs ${mutedText}`}>
                分成比例
              </label>
              <input
                id={fieldId}
                type="number"
                min={0}
                max={100}
                step={0.01}
                aria-label={`${name} 分成百分比`}
                className={`h-8 w-24 px-2 text-sm ${fieldSurface} ${focusRing}`}
                value={row.percentText}
                onChange={(event) => change(withPercent(rows, id, event.target.value))}
              />
              <span className="text-xs">%</span>
              <button
                type="button"
                role="switch"
                aria-checked={row.afterSaleCountEnabled}
                aria-label={`${name} 计入售后次数`}
                className={`flex items-center gap-1 rounded px-1 text-xs ${focusRing}`}
                onClick={() => {
                  if (row.afterSaleCountEnabled) change(withAfterSale(rows, id, false));
                  else setAsking(id);
                }}
              >
                <span
                  className={`inline-flex h-4 w-7 items-center rounded-full ${row.afterSaleCountEnabled ? 'justify-end bg-emerald-500' : 'justify-start bg-slate-300 dark:bg-slate-600'}`}
                >
                  <span className="mx-0.5 h-3 w-3 rounded-full bg-white" />
                </span>
                计入售后次数
              </button>
            </li>
          );
        })}
      </ul>
      <ConfirmDialog
        open={askingRow !== null}
        onOpenChange={(open) => !open && setAsking(null)}
        stacked
        title="确认计入该打手的售后次数？"
        description={`开启后，如果该订单首次产生售后，${askingName} 将累计 1 次售后记录；后续修改处理结果不会撤销已经计入的次数。`}
        cancelLabel="暂不开启"
        confirmLabel="确认计入"
        onConfirm={() => {
          if (askingRow) change(withAfterSale(rows, askingRow.serviceProviderId, true));
          setAsking(null);
        }}
      />
      {replacedOutside.length > 0 ? (
        <ul className={`flex flex-col gap-1 text-xs ${mutedText}`}>
          {replacedOutside.map((p, i) => (
            <li key={p.serviceProvider?.documentId ?? `replaced-${i}`}>
              {p.serviceProvider?.displayName || '已删除打手'} ·{' '}
              {p.serviceProvider?.serviceProviderNo || '—'} · {label(participationStatus, p.status)}{' '}
              · {label(participationType, p.participationType)} · 退出：{formatDateTime(p.leftAt)}
            </li>
          ))}
        </ul>
      ) : null}
      <div className="rounded border border-slate-200 p-2 text-xs dark:border-slate-700">
        <div className="font-medium">确认本次分配方案</div>
        <div className={mutedText}>
          {rows.length} 位打手 · {counted > 0 ? `${counted} 位计入售后` : '均不计入售后'}
        </div>
        <div className={mutedText}>
          当前有 {sharing} 位参与分成，合计 {percentLabel(sum)}%。
        </div>
        <label className="mt-1 flex items-center gap-2">
          <input
            type="checkbox"
            checked={props.confirmed}
            disabled={!complete}
            onChange={(event) => props.onConfirmedChange(event.target.checked)}
          />
          我已核对每位打手的分成比例与售后次数设置
        </label>
      </div>
    </section>
  );
}
