import type { ReactNode } from 'react';
import { Star } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { mutedText } from '@/core/ui/tokens';
import { TextBadge } from '../components/StatusBadge';
import type { StatusTone } from '../model/orderStatus';
import { ratingTone } from './model/reviewRules';

const STAR_CLASSES = {
  low: 'fill-rose-500 text-rose-500',
  top: 'fill-amber-400 text-amber-400',
  plain: 'fill-slate-500 text-slate-500 dark:fill-slate-300 dark:text-slate-300',
} as const;

/** Five stars with the first `rating` filled, and the count as a badge. */
export function StarRating({ rating }: { rating: number }) {
  const tone = ratingTone(rating);
  return (
    <span className="inline-flex items-center gap-1.5" title={`${rating} 星评价`}>
      <span className="inline-flex" aria-hidden>
        {[1, 2, 3, 4, 5].map((n) => (
          <Star
            key={n}
            className={`h-3.5 w-3.5 ${n <= rating ? STAR_CLASSES[tone] : 'text-slate-300 dark:text-slate-600'}`}
          />
        ))}
      </span>
      <TextBadge tone={tone === 'low' ? 'rose' : tone === 'top' ? 'amber' : 'neutral'}>
        {`${rating}星`}
      </TextBadge>
    </span>
  );
}

const REVIEW_TONES: Record<string, StatusTone> = {
  VISIBLE: 'emerald',
  HIDDEN: 'amber',
  DELETED: 'neutral',
};

const APPEAL_TONES: Record<string, StatusTone> = {
  UPHELD: 'emerald',
  PENDING: 'amber',
  REJECTED: 'neutral',
};

/** A review status as a badge: visible green, hidden amber, deleted grey. */
export function ReviewStatusBadge({ status }: { status: string }) {
  const dictionary = useDictionary('REVIEW_STATUS');
  return (
    <TextBadge tone={REVIEW_TONES[status] ?? 'neutral'}>{label(dictionary, status)}</TextBadge>
  );
}

/** An appeal status as a badge: upheld green, pending amber, rejected grey. */
export function AppealStatusBadge({ status }: { status: string }) {
  const dictionary = useDictionary('REVIEW_APPEAL_STATUS');
  return (
    <TextBadge tone={APPEAL_TONES[status] ?? 'neutral'}>{label(dictionary, status)}</TextBadge>
  );
}

/** One labelled fact of a dialog. */
export function Fact({ name, children }: { name: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      <span className={`text-xs ${mutedText}`}>{name}</span>
      <span className="text-sm">{children}</span>
    </div>
  );
}

/** A notice at the top of a dialog. */
export function Notice({
  children,
  tone = 'info',
}: {
  children: ReactNode;
  tone?: 'info' | 'warn';
}) {
  const classes =
    tone === 'warn'
      ? 'border-amber-200 bg-amber-50 text-amber-800 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-200'
      : 'border-slate-200 bg-slate-50 text-slate-700 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200';
  return <p className={`rounded border p-2 text-sm ${classes}`}>{children}</p>;
}
