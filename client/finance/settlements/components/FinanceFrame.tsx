import type { ReactNode } from 'react';
import { RefreshCw } from 'lucide-react';
import { Button } from '@/core/ui';

export interface FinanceFrameProps {
  title: string;
  description: string;
  refresh: { label: string; busy: boolean; onRefresh: () => void };
  actions?: ReactNode;
  children: ReactNode;
}

/** Title, description, header actions and the body of a settlement or referral screen. */
export function FinanceFrame({
  title,
  description,
  refresh,
  actions,
  children,
}: FinanceFrameProps) {
  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-lg font-semibold text-slate-900 dark:text-white">{title}</h1>
          <p className="text-sm text-slate-500 dark:text-slate-400">{description}</p>
        </div>
        <div className="flex items-center gap-2">
          <Button
            variant="secondary"
            size="icon"
            aria-label={refresh.label}
            title={refresh.label}
            disabled={refresh.busy}
            onClick={refresh.onRefresh}
          >
            <RefreshCw className={`h-4 w-4 ${refresh.busy ? 'animate-spin' : ''}`} aria-hidden />
          </Button>
          {actions}
        </div>
      </div>
      <div className="flex flex-col rounded-lg border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
        {children}
      </div>
    </div>
  );
}

/** A label and its value in a dialog's summary. */
export function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      <span className="text-xs text-slate-500 dark:text-slate-400">{label}</span>
      <span className="text-sm text-slate-800 dark:text-slate-100">{children}</span>
    </div>
  );
}
