import { useEffect, useState } from 'react';
import { Trash2 } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { formatMinorAmount } from '@/core/money';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { findOrderByNumber } from '../api';
import {
  allFull,
  autoFill,
  entriesToText,
  entryProblems,
  estimatedReversalMinor,
  knownProviders,
  loadKnown,
  newEntry,
  splitEvenly,
  sumText,
  textToEntries,
  type RateEntry,
} from './model/refundRates';

const KNOWN_FRESH_MS = 60_000;
const inputClass = `h-8 px-2 text-sm ${fieldSurface} ${focusRing}`;

export interface RefundRateEditorProps {
  orderNo: string | null | undefined;
  entries: RateEntry[];
  onChange: (entries: RateEntry[]) => void;
  /** The typed refund in fen, for the estimates; null when not a valid amount. */
  amountMinor: string | null;
  disabled?: boolean;
}

/** "逐打手冲正比例配置": one rate per provider who served the order, as a form or as text. */
export function RefundRateEditor({
  orderNo,
  entries,
  onChange,
  amountMinor,
  disabled,
}: RefundRateEditorProps) {
  const order = useQuery({
    queryKey: ['orders', 'byNumber', orderNo ?? ''],
    queryFn: () => findOrderByNumber(orderNo ?? ''),
    enabled: !!orderNo,
    staleTime: KNOWN_FRESH_MS,
    meta: { suppressGlobalError: true },
  });
  const known = order.data ? knownProviders(order.data) : [];
  const [textMode, setTextMode] = useState(false);
  const [text, setText] = useState('');

  useEffect(() => {
    const filled = autoFill(entries, known);
    if (filled !== entries) onChange(filled);
    // Fill once the known providers arrive, only while the list is empty.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [order.data]);

  const problems = entryProblems(entries);
  const knownOf = (no: string) =>
    known.find((p) => p.serviceProviderNo === no.trim().toUpperCase());
  const set = (id: string, change: Partial<RateEntry>) =>
    onChange(entries.map((e) => (e.id === id ? { ...e, ...change } : e)));
  const allListed = known.every((p) =>
    entries.some((e) => e.serviceProviderNo.trim().toUpperCase() === p.serviceProviderNo),
  );

  return (
    <section className="flex flex-col gap-2 rounded border border-slate-200 p-2 dark:border-slate-700">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="flex items-center gap-2 text-sm font-medium">
          逐打手冲正比例配置
          <span className="rounded bg-slate-100 px-1.5 text-xs dark:bg-slate-800">
            {entries.length} 位打手
          </span>
          <span className="rounded bg-sky-100 px-1.5 text-xs text-sky-800" data-testid="rate-sum">
            合计: {sumText(entries)}%
          </span>
        </span>
        <span className="flex flex-wrap gap-1">
          <Button
            size="sm"
            variant="secondary"
            disabled={disabled || allListed}
            onClick={() => onChange(loadKnown(entries, known))}
          >
            载入订单打手
          </Button>
          {entries.length > 1 ? (
            <>
              <Button
                size="sm"
                variant="secondary"
                disabled={disabled}
                onClick={() => onChange(splitEvenly(entries))}
              >
                一键均分
              </Button>
              <Button
                size="sm"
                variant="secondary"
                disabled={disabled}
                onClick={() => onChange(allFull(entries))}
              >
                全额(100%)
              </Button>
            </>
          ) : null}
          <Button
            size="sm"
            variant="ghost"
            disabled={disabled}
            onClick={() => {
              if (!textMode) setText(entriesToText(entries));
              setTextMode(!textMode);
            }}
          >
            {textMode ? '表单模式' : '文本模式'}
          </Button>
        </span>
      </div>

      {textMode ? (
        <div className="flex flex-col gap-1">
          <textarea
            aria-label="冲正比例文本"
            className={`min-h-24 p-2 font-mono text-sm ${fieldSurface} ${focusRing}`}
            placeholder={'D00001:100\nD00002:50'}
            value={text}
            disabled={disabled}
            onChange={(event) => {
              setText(event.target.value);
              onChange(textToEntries(event.target.value));
            }}
          />
          <span className={`text-xs ${mutedText}`}>
            每行一项，格式为 打手编号:百分比（例如 D00001:100）。
          </span>
        </div>
      ) : entries.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-3 text-sm">
          <span className={mutedText}>暂未添加打手冲正项</span>
          <span className="flex gap-2">
            {known.length > 0 ? (
              <Button size="sm" disabled={disabled} onClick={() => onChange(loadKnown([], known))}>
                一键载入订单打手（{known.length}人）
              </Button>
            ) : null}
            <Button
              size="sm"
              variant="secondary"
              disabled={disabled}
              onClick={() => onChange([newEntry()])}
            >
              手动添加打手
            </Button>
          </span>
        </div>
      ) : (
        <ul className="flex flex-col gap-2">
          {entries.map((entry, index) => {
            const no = entry.serviceProviderNo.trim().toUpperCase();
            const flagged = problems.duplicates.has(no) || problems.malformed.has(no);
            const match = knownOf(no);
            const estimate = estimatedReversalMinor(amountMinor, entry.percent);
            return (
              <li
                key={entry.id}
                data-rate-entry={index}
                className={`flex flex-wrap items-end gap-2 rounded border p-2 ${
                  flagged
                    ? 'border-rose-400 bg-rose-50 dark:bg-rose-950'
                    : 'border-slate-200 dark:border-slate-700'
                }`}
              >
                <label className="flex flex-col gap-1 text-xs">
                  <span className={mutedText}>打手编号</span>
                  <input
                    className={inputClass}
                    placeholder="如 D00001"
                    value={entry.serviceProviderNo}
                    disabled={disabled}
                    onChange={(event) =>
                      set(entry.id, { serviceProviderNo: event.target.value.toUpperCase() })
                    }
                  />
                </label>
                {match ? (
                  <span className="rounded bg-slate-100 px-1.5 py-0.5 text-xs dark:bg-slate-800">
                    {match.displayName} · {match.role}
                  </span>
                ) : null}
                {known.length > 0 ? (
                  <span className="flex flex-col gap-1 text-xs">
                    <span className={mutedText}>快捷指定</span>
                    <span className="flex gap-1">
                      {known.map((p) => (
                        <Button
                          key={p.serviceProviderNo}
                          size="sm"
                          variant="ghost"
                          disabled={disabled}
                          onClick={() => set(entry.id, { serviceProviderNo: p.serviceProviderNo })}
                        >
                          {p.serviceProviderNo}
                        </Button>
                      ))}
                    </span>
                  </span>
                ) : null}
                <label className="flex flex-col gap-1 text-xs">
                  <span className={mutedText}>冲正比例</span>
                  <span className="flex items-center gap-1">
                    <input
                      className={`${inputClass} w-20`}
                      placeholder="100"
                      inputMode="decimal"
                      value={entry.percent}
                      disabled={disabled}
                      onChange={(event) => set(entry.id, { percent: event.target.value })}
                    />
                    %
                  </span>
                </label>
                <span className="flex gap-1">
                  {['100', '50', '0'].map((p) => (
                    <Button
                      key={p}
                      size="sm"
                      variant="ghost"
                      disabled={disabled}
                      onClick={() => set(entry.id, { percent: p })}
                    >
                      {p}%
                    </Button>
                  ))}
                </span>
                <span className="flex flex-col gap-1 text-xs">
                  <span className={mutedText}>预计冲正</span>
                  <span data-testid="rate-estimate">
                    {estimate ? formatMinorAmount(estimate) : '—'}
                  </span>
                </span>
                <Button
                  size="icon"
                  variant="ghost"
                  aria-label="删除该项"
                  title="删除该项"
                  disabled={disabled || entries.length <= 1}
                  onClick={() => onChange(entries.filter((e) => e.id !== entry.id))}
                >
                  <Trash2 className="h-4 w-4" aria-hidden />
                </Button>
              </li>
            );
          })}
          {problems.duplicates.size > 0 ? (
            <li className="text-xs text-rose-600">存在重复的打手编号，请检查并去重。</li>
          ) : null}
          <li>
            <Button
              size="sm"
              variant="secondary"
              disabled={disabled}
              onClick={() => onChange([...entries, newEntry()])}
            >
              添加打手冲正项
            </Button>
          </li>
        </ul>
      )}
      <p className={`text-xs ${mutedText}`}>
        💡 提示：需包含所有参与历史打手，各项比例独立计算，不强制要求合计
        100%。当退款后需全额追回时可全部设为 100%。
      </p>
    </section>
  );
}
