import { useSyncExternalStore } from 'react';
import { label, useDictionary } from '@/core/dictionaries';
import { formatTimeLabel, lastTick, subscribeClock } from '@/core/time';
import { timelineLine } from '../model/detailSummaries';
import { timelineTone, type TimelineTone } from '../model/orderStatus';
import type { StatusChange } from '../model/types';

const NODE_CLASSES: Record<TimelineTone, string> = {
  neutral: 'bg-slate-400',
  grey: 'bg-slate-400',
  slate: 'bg-slate-600',
  blue: 'bg-blue-500',
  sky: 'bg-sky-500',
  amber: 'bg-amber-500',
  emerald: 'bg-emerald-500',
  rose: 'bg-rose-500',
  violet: 'bg-violet-500',
};

/** Status changes in the order the Admin API lists them; the first node is highlighted. */
export function StatusTimeline({ entries }: { entries: readonly StatusChange[] }) {
  const statuses = useDictionary('ORDER_STATUS');
  // The tick, not the running clock: a snapshot must stay the same until the next tick.
  const now = useSyncExternalStore(subscribeClock, lastTick, lastTick);
  if (entries.length === 0) return <p className="text-sm text-slate-500">暂无状态记录</p>;
  return (
    <ol className="flex flex-col gap-3">
      {entries.map((entry, index) => {
        const time = formatTimeLabel(entry.occurredAt, now);
        const tone = timelineTone(entry.toStatus);
        return (
          <li key={`${entry.sequence}-${index}`} className="flex gap-3">
            <span className="relative mt-1.5 flex h-2.5 w-2.5 shrink-0">
              {index === 0 ? (
                <span
                  className={`absolute inline-flex h-full w-full animate-ping rounded-full opacity-60 ${NODE_CLASSES[tone]}`}
                />
              ) : null}
              <span
                className={`relative inline-flex h-2.5 w-2.5 rounded-full ${NODE_CLASSES[tone]}`}
                data-tone={tone}
              />
            </span>
            <div className="min-w-0 text-sm">
              <div className="text-slate-800 dark:text-slate-100">
                {entry.fromStatus ? label(statuses, entry.fromStatus) : '订单创建'} →{' '}
                {label(statuses, entry.toStatus)}
              </div>
              <time
                dateTime={time.dateTime}
                title={time.full}
                tabIndex={0}
                className="text-xs text-slate-500"
              >
                {time.label}
              </time>
              <div className="text-xs text-slate-500">{timelineLine(entry)}</div>
            </div>
          </li>
        );
      })}
    </ol>
  );
}
