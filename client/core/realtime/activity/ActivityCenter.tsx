// The header's activity centre: realtime channel indicator, communication button and the
// notification bell, each shown only to admins who may use it.
import { useQuery } from '@tanstack/react-query';
import { MessagesSquare } from 'lucide-react';
import { useNavigate } from 'react-router';
import { has } from '@/core/session/permissions';
import { usePermissions } from '@/core/session/hooks';
import { focusRing, radius } from '@/core/ui/tokens';
import type { ConnectionStatus } from '../events';
import { useRealtime, useRealtimeCapabilities, useRealtimeConnection } from '../hooks';
import { communicationKeys } from '../queryKeys';
import { badgeCount, channelLabel, communicationLabel, queueSummaryCount } from './labels';
import { NotificationBell } from './NotificationBell';
import { adminActivityApi, type ActivityApi } from './notificationApi';
import { pathTo } from '@/core/shell/routeTable';

export const QUEUE_SUMMARY_POLL_MS = 60000;
export const COMMUNICATION_PATH = pathTo('/order-operations/communication-center');

const DOT: Readonly<Record<ConnectionStatus, string>> = {
  CONNECTED: 'bg-emerald-500',
  CONNECTING: 'bg-sky-400 animate-pulse',
  DEGRADED: 'bg-amber-500',
  BLOCKED: 'bg-red-500',
  DISABLED: 'bg-slate-400',
  IDLE: 'bg-slate-300 dark:bg-slate-600',
  OFFLINE: 'bg-slate-400',
};

const iconButton = `relative inline-flex h-7 items-center justify-center gap-1.5 px-1.5 text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800 ${radius} ${focusRing}`;

export function ChannelIndicator() {
  const { manager, lifecycle } = useRealtime();
  const { status } = useRealtimeConnection();
  const capabilities = useRealtimeCapabilities();
  const text = channelLabel(status, capabilities.failed);
  const press = () => {
    if (capabilities.failed) lifecycle.retryCapabilities();
    if (status === 'BLOCKED' || status === 'DEGRADED') manager.retry();
  };
  return (
    <button type="button" aria-label={text} title={text} onClick={press} className={iconButton}>
      <span
        aria-hidden
        className={`h-2.5 w-2.5 rounded-full ${capabilities.failed ? 'bg-red-500' : DOT[status]}`}
      />
    </button>
  );
}

export function CommunicationButton({ api }: { api: ActivityApi }) {
  const navigate = useNavigate();
  const { mode } = useRealtimeCapabilities();
  const active = mode !== null && mode !== 'DISABLED';
  const summary = useQuery({
    queryKey: communicationKeys.queueSummary,
    queryFn: ({ signal }) => api.queueSummary(signal),
    enabled: active,
    refetchInterval: QUEUE_SUMMARY_POLL_MS,
    refetchIntervalInBackground: false,
    networkMode: 'online',
    meta: { suppressGlobalError: true },
  });
  const count = active ? queueSummaryCount(summary.data) : 0;
  const text = communicationLabel(count);
  return (
    <button
      type="button"
      aria-label={text}
      title={text}
      onClick={() => navigate(COMMUNICATION_PATH)}
      className={iconButton}
    >
      <MessagesSquare className="h-4 w-4" aria-hidden />
      {count > 0 ? (
        <span
          aria-hidden
          className="absolute -right-1 -top-1 min-w-4 rounded-full bg-red-500 px-1 text-center text-[10px] leading-4 text-white"
        >
          {badgeCount(count)}
        </span>
      ) : null}
    </button>
  );
}

export interface ActivityCenterProps {
  /** The Admin API calls; only tests pass their own. */
  api?: ActivityApi;
}

/** Mount in the main window's header, inside the router and the read-cache provider. */
export function ActivityCenter({ api = adminActivityApi }: ActivityCenterProps) {
  const permissions = usePermissions();
  const communication = has(permissions, 'communication-center.read');
  const inbox = has(permissions, 'notification-center.read');
  if (!communication && !inbox) return null;
  return (
    <div className="flex items-center gap-1">
      {communication ? <ChannelIndicator /> : null}
      {communication ? <CommunicationButton api={api} /> : null}
      {inbox ? <NotificationBell api={api} /> : null}
    </div>
  );
}
