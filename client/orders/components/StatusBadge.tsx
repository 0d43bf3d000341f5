import { label, useDictionary } from '@/core/dictionaries';
import { statusTone, type StatusTone } from '../model/orderStatus';

const TONE_CLASSES: Record<StatusTone, string> = {
  neutral:
    'border-slate-200 bg-slate-50 text-slate-700 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-200',
  blue: 'border-blue-300 bg-blue-50 font-semibold text-blue-700 dark:border-blue-500/60 dark:bg-blue-950 dark:text-blue-200',
  sky: 'border-sky-200 bg-sky-50 text-sky-700 dark:border-sky-500/50 dark:bg-sky-950 dark:text-sky-200',
  amber:
    'border-amber-200 bg-amber-50 text-amber-700 dark:border-amber-500/50 dark:bg-amber-950 dark:text-amber-200',
  emerald:
    'border-emerald-200 bg-emerald-50 text-emerald-700 dark:border-emerald-500/50 dark:bg-emerald-950 dark:text-emerald-200',
  rose: 'border-rose-200 bg-rose-50 text-rose-700 dark:border-rose-500/50 dark:bg-rose-950 dark:text-rose-200',
};

const DOT_CLASSES: Record<StatusTone, string> = {
  neutral: 'bg-slate-400',
  blue: 'bg-blue-500',
  sky: 'bg-sky-500',
  amber: 'bg-amber-500',
  emerald: 'bg-emerald-500',
  rose: 'bg-rose-500',
};

/** An order status as a badge with a dot, labelled from the ORDER_STATUS dictionary. */
export function OrderStatusBadge({ status }: { status: string }) {
  const dictionary = useDictionary('ORDER_STATUS');
  const tone = statusTone(status);
  return (
    <span
      className={`inline-flex items-center gap-1.5 whitespace-nowrap rounded-full border px-2 py-px text-xs leading-5 ${TONE_CLASSES[tone]}`}
      data-status={status}
    >
      <span className={`h-1.5 w-1.5 rounded-full ${DOT_CLASSES[tone]}`} aria-hidden />
      {label(dictionary, status)}
    </span>
  );
}

/** A plain small badge with fixed text. */
export function TextBadge({
  children,
  tone = 'neutral',
}: {
  children: string;
  tone?: StatusTone | 'destructive';
}) {
  const classes =
    tone === 'destructive' ? 'border-rose-300 bg-rose-600 text-white' : TONE_CLASSES[tone];
  return (
    <span
      className={`inline-flex items-center whitespace-nowrap rounded border px-1.5 py-px text-xs leading-5 ${classes}`}
    >
      {children}
    </span>
  );
}
