// The header's notification bell: unread count and a drop-down of the ten newest notifications.
import * as Popover from '@radix-ui/react-popover';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Bell } from 'lucide-react';
import { useState, useSyncExternalStore } from 'react';
import { useNavigate } from 'react-router';
import { label, useDictionary } from '@/core/dictionaries';
import { formatTimeLabel } from '@/core/time/labels';
import { lastTick, subscribeClock } from '@/core/time/clock';
import { message } from '@/core/ui/message';
import { Button } from '@/core/ui/button';
import { focusRing, mutedText, popupSurface, radius } from '@/core/ui/tokens';
import { notificationKeys } from '../queryKeys';
import { badgeCount, bellLabel, dropdownCaption } from './labels';
import type { ActivityApi, NotificationItem } from './notificationApi';
import { pathTo } from '@/core/shell/routeTable';

export const NOTIFICATION_POLL_MS = 60000;
export const LATEST_COUNT = 10;
export const NOTIFICATIONS_PATH = pathTo('/system-management/notifications');

const QUIET = { suppressGlobalError: true } as const;

function useClockTick(): number {
  return useSyncExternalStore(subscribeClock, lastTick);
}

function errorText(error: unknown): string {
  return error instanceof Error && error.message.trim() !== '' ? error.message : '读取失败';
}

function isOrder(
  item: NotificationItem,
): item is NotificationItem & { resourceDocumentId: string } {
  return (
    item.resourceType === 'order' &&
    typeof item.resourceDocumentId === 'string' &&
    item.resourceDocumentId !== ''
  );
}

function NotificationRow({
  item,
  now,
  onPress,
}: {
  item: NotificationItem;
  now: number;
  onPress: (item: NotificationItem) => void;
}) {
  const categories = useDictionary('NOTIFICATION_CATEGORY');
  const kinds = useDictionary('NOTIFICATION_KIND');
  const time = formatTimeLabel(item.occurredAt, now);
  const unread = item.read !== true;
  return (
    <li>
      <button
        type="button"
        onClick={() => onPress(item)}
        className={`flex w-full gap-2 px-3 py-2 text-left hover:bg-slate-50 dark:hover:bg-slate-800 ${focusRing}`}
      >
        <span
          role="img"
          aria-label={unread ? '未读' : '已读'}
          className={`mt-1.5 h-2 w-2 shrink-0 rounded-full ${unread ? 'bg-red-500' : 'bg-slate-300 dark:bg-slate-600'}`}
        />
        <span className="min-w-0 flex-1">
          <span className="flex items-center gap-1.5">
            <span
              className={`truncate text-sm ${unread ? 'font-semibold' : 'font-normal'}`}
              title={item.title}
            >
              {item.title}
            </span>
            {item.category ? (
              <span className={`shrink-0 text-xs ${mutedText}`}>
                {label(categories, item.category)}
              </span>
            ) : null}
            {item.kind === 'ANNOUNCEMENT' ? (
              <span className="shrink-0 rounded border border-amber-300 px-1 text-xs text-amber-700 dark:border-amber-700 dark:text-amber-300">
                {label(kinds, item.kind)}
              </span>
            ) : null}
          </span>
          {item.summary ? (
            <span className={`mt-0.5 line-clamp-2 block text-xs ${mutedText}`}>{item.summary}</span>
          ) : null}
          <span className={`mt-0.5 flex items-center gap-2 text-xs ${mutedText}`}>
            <time dateTime={time.dateTime} title={time.full}>
              {time.label}
            </time>
            {isOrder(item) ? (
              <span className="text-sky-700 dark:text-sky-400">查看订单</span>
            ) : null}
          </span>
        </span>
      </button>
    </li>
  );
}

export function NotificationBell({ api }: { api: ActivityApi }) {
  const [open, setOpen] = useState(false);
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const unread = useQuery({
    queryKey: notificationKeys.unreadCount,
    queryFn: ({ signal }) => api.listNotifications({ page: 1, pageSize: 1, unread: true }, signal),
    refetchInterval: NOTIFICATION_POLL_MS,
    networkMode: 'online',
    meta: QUIET,
  });
  const latest = useQuery({
    queryKey: notificationKeys.latest,
    queryFn: ({ signal }) => api.listNotifications({ page: 1, pageSize: LATEST_COUNT }, signal),
    enabled: open,
    refetchInterval: NOTIFICATION_POLL_MS,
    networkMode: 'online',
    meta: QUIET,
  });
  const refresh = () => queryClient.invalidateQueries({ queryKey: notificationKeys.all });
  const markRead = useMutation({
    mutationFn: (notificationId: string) => api.markRead(notificationId),
    meta: QUIET,
    onSuccess: refresh,
    onError: () => message.error('标记通知已读失败'),
  });
  const markAll = useMutation({
    mutationFn: () => api.markAllRead(new Date(api.serverNow())),
    meta: QUIET,
    onSuccess: () => {
      message.success('已全部标记为已读');
      return refresh();
    },
    onError: () => message.error('全部标记已读失败'),
  });

  const count = unread.data?.unreadCount ?? 0;
  const press = (item: NotificationItem) => {
    if (item.read !== true) markRead.mutate(item.notificationId);
    if (isOrder(item)) {
      setOpen(false);
      navigate(pathTo('/order-operations/orders/:orderId', { orderId: item.resourceDocumentId }));
    }
  };

  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild>
        <button
          type="button"
          aria-label={bellLabel(count)}
          className={`relative inline-flex h-7 w-7 items-center justify-center text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800 ${radius} ${focusRing}`}
        >
          <Bell className="h-4 w-4" aria-hidden />
          {count > 0 ? (
            <span
              aria-hidden
              className="absolute -right-1 -top-1 min-w-4 rounded-full bg-red-500 px-1 text-center text-[10px] leading-4 text-white"
            >
              {badgeCount(count)}
            </span>
          ) : null}
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          align="end"
          sideOffset={6}
          aria-label="通知"
          className={`z-50 w-96 ${popupSurface}`}
        >
          <BellPanel
            count={count}
            latest={latest}
            markAllPending={markAll.isPending}
            onMarkAll={() => markAll.mutate()}
            onPress={press}
            onShowAll={() => {
              setOpen(false);
              navigate(NOTIFICATIONS_PATH);
            }}
          />
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

interface PanelProps {
  count: number;
  latest: {
    data: { items: NotificationItem[] } | undefined;
    isPending: boolean;
    isError: boolean;
    error: unknown;
    refetch: () => unknown;
  };
  markAllPending: boolean;
  onMarkAll: () => void;
  onPress: (item: NotificationItem) => void;
  onShowAll: () => void;
}

function BellPanel({ count, latest, markAllPending, onMarkAll, onPress, onShowAll }: PanelProps) {
  const now = useClockTick();
  const items = latest.data?.items ?? [];
  let body;
  if (latest.isPending) {
    body = <p className={`px-3 py-6 text-center text-sm ${mutedText}`}>加载中…</p>;
  } else if (latest.isError) {
    body = (
      <div className="flex flex-col items-center gap-2 px-3 py-6 text-sm">
        <p className="text-red-600 dark:text-red-400">{errorText(latest.error)}</p>
        <Button size="sm" onClick={() => void latest.refetch()}>
          重试
        </Button>
      </div>
    );
  } else if (items.length === 0) {
    body = <p className={`px-3 py-6 text-center text-sm ${mutedText}`}>暂无新通知</p>;
  } else {
    body = (
      <ul className="max-h-96 divide-y divide-slate-100 overflow-y-auto dark:divide-slate-800">
        {items.slice(0, LATEST_COUNT).map((item) => (
          <NotificationRow key={item.notificationId} item={item} now={now} onPress={onPress} />
        ))}
      </ul>
    );
  }
  return (
    <div className="flex flex-col">
      <div className="flex items-center justify-between border-b border-slate-100 px-3 py-2 dark:border-slate-800">
        <h2 className="text-sm font-semibold">
          通知
          <span className={`ml-1.5 text-xs font-normal ${mutedText}`}>
            {dropdownCaption(count)}
          </span>
        </h2>
        {count > 0 ? (
          <Button size="sm" variant="ghost" disabled={markAllPending} onClick={onMarkAll}>
            全部已读
          </Button>
        ) : null}
      </div>
      {body}
      <div className="border-t border-slate-100 p-1 dark:border-slate-800">
        <Button size="sm" variant="ghost" className="w-full justify-center" onClick={onShowAll}>
          查看全部通知
        </Button>
      </div>
    </div>
  );
}
