import type { ReactNode } from 'react';
import * as Tooltip from '@radix-ui/react-tooltip';
import { RefreshCw } from 'lucide-react';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';

export interface ConfigurationFrameProps {
  title: string;
  text: string;
  refresh?: { label: string; tooltip?: string; busy: boolean; onRefresh: () => void };
  aside?: ReactNode;
  children: ReactNode;
}

/** Title, description and the refresh of the configuration center's read-only screens. */
export function ConfigurationFrame({
  title,
  text,
  refresh,
  aside,
  children,
}: ConfigurationFrameProps) {
  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-lg font-semibold text-slate-900 dark:text-slate-50">{title}</h1>
          <p className={`text-sm ${mutedText}`}>{text}</p>
        </div>
        <div className="flex items-center gap-3">
          {aside}
          {refresh ? <RefreshButton {...refresh} /> : null}
        </div>
      </div>
      {children}
    </div>
  );
}

function RefreshButton({
  label,
  tooltip,
  busy,
  onRefresh,
}: NonNullable<ConfigurationFrameProps['refresh']>) {
  const button = (
    <Button variant="secondary" disabled={busy} onClick={onRefresh}>
      <RefreshCw aria-hidden className={`h-4 w-4 ${busy ? 'animate-spin' : ''}`} />
      {label}
    </Button>
  );
  if (!tooltip) return button;
  return (
    <Tooltip.Provider delayDuration={300}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>{button}</Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            className="rounded bg-slate-900 px-2 py-1 text-xs text-white"
            sideOffset={4}
          >
            {tooltip}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}
