import type { ReactNode } from 'react';
import * as Tooltip from '@radix-ui/react-tooltip';
import { RefreshCw } from 'lucide-react';
import { Button } from '@/core/ui';

export interface ScreenHeaderProps {
  title: string;
  /** A tag beside the title ("仅超级管理员可见", "只读模式"). */
  tag?: string | null;
  description: string;
  actions?: ReactNode;
  refresh: { label: string; tooltip: string; busy: boolean; onRefresh: () => void };
}

/** Title, description, the screen's actions and its refresh button with a tooltip. */
export function ScreenHeader({ title, tag, description, actions, refresh }: ScreenHeaderProps) {
  return (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div>
        <div className="flex items-center gap-2">
          <h1 className="text-lg font-semibold text-slate-900 dark:text-white">{title}</h1>
          {tag ? (
            <span className="rounded border border-amber-300 bg-amber-50 px-1.5 text-xs leading-5 text-amber-700 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-300">
              {tag}
            </span>
          ) : null}
        </div>
        <p className="text-sm text-slate-500 dark:text-slate-400">{description}</p>
      </div>
      <div className="flex items-center gap-2">
        {actions}
        <Tooltip.Provider delayDuration={300}>
          <Tooltip.Root>
            <Tooltip.Trigger asChild>
              <Button
                variant="secondary"
                size="icon"
                aria-label={refresh.label}
                disabled={refresh.busy}
                onClick={refresh.onRefresh}
              >
                <RefreshCw
                  className={`h-4 w-4 ${refresh.busy ? 'animate-spin' : ''}`}
                  aria-hidden
                />
              </Button>
            </Tooltip.Trigger>
            <Tooltip.Portal>
              <Tooltip.Content
                sideOffset={4}
                className="z-[95] rounded bg-slate-900 px-2 py-1 text-xs text-white"
              >
                {refresh.tooltip}
              </Tooltip.Content>
            </Tooltip.Portal>
          </Tooltip.Root>
        </Tooltip.Provider>
      </div>
    </div>
  );
}

/** A label with a tooltip on a control that may be disabled (the tooltip still shows). */
export function WithTooltip({ text, children }: { text: string | null; children: ReactNode }) {
  if (!text) return <>{children}</>;
  return (
    <Tooltip.Provider delayDuration={200}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <span tabIndex={0} className="inline-flex" aria-label={text}>
            {children}
          </span>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            sideOffset={4}
            className="z-[95] max-w-xs rounded bg-slate-900 px-2 py-1 text-xs text-white"
          >
            {text}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

/** Text that keeps a required field's red asterisk beside its label. */
export function Required({ children }: { children: ReactNode }) {
  return (
    <>
      <span className="mr-0.5 text-rose-600" aria-hidden>
        *
      </span>
      {children}
    </>
  );
}
