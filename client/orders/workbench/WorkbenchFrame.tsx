import type { ReactNode } from 'react';
import * as Tabs from '@radix-ui/react-tabs';
import * as Tooltip from '@radix-ui/react-tooltip';
import { RefreshCw } from 'lucide-react';
import { useNavigate } from 'react-router';
import { usePermissions } from '@/core/session';
import { Button } from '@/core/ui';
import { visibleTabs, type WorkbenchView } from './views';

export interface WorkbenchFrameProps {
  /** The workbench tab shown as current; screens of their own (quotes) have no tab strip. */
  view?: WorkbenchView;
  title: string;
  subtitle: string;
  refresh?: { tooltip: string; label: string; busy: boolean; onRefresh: () => void };
  actions?: ReactNode;
  children: ReactNode;
}

/** Tab strip, title bar and body shared by the workbench views. */
export function WorkbenchFrame({
  view,
  title,
  subtitle,
  refresh,
  actions,
  children,
}: WorkbenchFrameProps) {
  const permissions = usePermissions();
  const navigate = useNavigate();
  const tabs = view ? visibleTabs(permissions) : [];
  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      {tabs.length > 0 ? (
        <Tabs.Root
          value={view}
          onValueChange={(next) => {
            const tab = tabs.find((candidate) => candidate.view === next);
            if (tab) navigate(tab.path);
          }}
          aria-label="订单类型"
        >
          <Tabs.List
            aria-label="订单类型筛选"
            className="inline-flex gap-1 rounded-lg bg-slate-100 p-1 dark:bg-slate-800"
          >
            {tabs.map((tab) => (
              <Tabs.Trigger
                key={tab.view}
                value={tab.view}
                className="rounded-md px-3 py-1 text-sm text-slate-600 data-[state=active]:bg-white data-[state=active]:font-medium data-[state=active]:text-slate-900 data-[state=active]:shadow-sm dark:text-slate-300 dark:data-[state=active]:bg-slate-900 dark:data-[state=active]:text-white"
              >
                {tab.label}
              </Tabs.Trigger>
            ))}
          </Tabs.List>
        </Tabs.Root>
      ) : null}
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-lg font-semibold text-slate-900 dark:text-white">{title}</h1>
          <p className="text-sm text-slate-500 dark:text-slate-400">{subtitle}</p>
        </div>
        <div className="flex items-center gap-2">
          {actions}
          {refresh ? (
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
                    className="rounded bg-slate-900 px-2 py-1 text-xs text-white"
                    sideOffset={4}
                  >
                    {refresh.tooltip}
                  </Tooltip.Content>
                </Tooltip.Portal>
              </Tooltip.Root>
            </Tooltip.Provider>
          ) : null}
        </div>
      </div>
      <div className="flex flex-col rounded-lg border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
        {children}
      </div>
    </div>
  );
}
