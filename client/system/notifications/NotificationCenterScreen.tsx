import { useState } from 'react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { CheckCheck, Plus, RefreshCw } from 'lucide-react';
import { useNavigate } from 'react-router';
import { label, useDictionary } from '@/core/dictionaries';
import { usePagedList, type AppliedQuery } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { pathTo } from '@/core/shell/routeTable';
import { formatDateTime, formatTimeLabel, serverNow } from '@/core/time';
import { Button, message, PaginationFooter } from '@/core/ui';
import { focusRing, mutedText } from '@/core/ui/tokens';
import {
  announcementListKey,
  fetchAnnouncements,
  fetchInbox,
  inboxKey,
  markNotificationRead,
  notificationKeys,
  type Announcement,
  type InboxPage,
  type NotificationItem,
} from './api';
import {
  AnnouncementActionDialog,
  AnnouncementEditor,
  MarkAllReadDialog,
} from './NotificationDialogs';

const PAGE_SIZES = [10, 20, 50];
const REFETCH_MS = 60_000;
const selectClass = `h-8 rounded border border-slate-300 bg-white px-2 text-sm dark:border-slate-600 dark:bg-slate-900 ${focusRing}`;

interface InboxFilter {
  category: string;
  unread: string;
}
interface AnnouncementFilter {
  status: string;
  audience: string;
}

const inboxQuery = (f: InboxFilter): AppliedQuery => ({
  ...(f.category !== 'ALL' ? { category: f.category } : {}),
  ...(f.unread === 'UNREAD' ? { unread: 'true' } : {}),
});
// "" stands for every status or audience ("ALL" is an audience of its own).
const announcementQuery = (f: AnnouncementFilter): AppliedQuery => ({
  ...(f.status ? { status: f.status } : {}),
  ...(f.audience ? { audience: f.audience } : {}),
});

type Open =
  | { kind: 'markAll'; unread: number }
  | { kind: 'editor'; announcement: Announcement | null }
  | { kind: 'publish' | 'cancel'; announcement: Announcement }
  | null;

export default function NotificationCenterScreen() {
  const permissions = usePermissions();
  const canRead = has(permissions, 'notification-center.read');
  const canPublish = has(permissions, 'notification-center.publish');
  const [tab, setTab] = useState<'inbox' | 'announcements'>(canRead ? 'inbox' : 'announcements');
  const [open, setOpen] = useState<Open>(null);

  const inbox = usePagedList<NotificationItem, InboxFilter>({
    key: inboxKey,
    fetch: fetchInbox,
    defaults: { category: 'ALL', unread: 'ALL' },
    toQuery: inboxQuery,
    enabled: canRead && tab === 'inbox',
    refetchEveryMs: REFETCH_MS,
  });
  const announcements = usePagedList<Announcement, AnnouncementFilter>({
    key: announcementListKey,
    fetch: fetchAnnouncements,
    defaults: { status: '', audience: '' },
    toQuery: announcementQuery,
    enabled: canPublish && tab === 'announcements',
    refetchEveryMs: REFETCH_MS,
  });
  const unread = (inbox.query.data as InboxPage | undefined)?.unreadCount ?? 0;

  if (!canRead && !canPublish) {
    return <p className={`p-8 text-center ${mutedText}`}>当前账号没有通知中心权限</p>;
  }

  const switchTab = (next: 'inbox' | 'announcements') => {
    setTab(next);
    if (next === 'inbox') inbox.setPage(1);
    else announcements.setPage(1);
  };

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-lg font-semibold">通知中心</h1>
          <p className={`text-sm ${mutedText}`}>
            收件箱合并个人通知与当前有效公告；公告只存一份并按受众展示，已读回执按管理员独立记录。
          </p>
        </div>
        <div className="flex items-center gap-2">
          {tab === 'inbox' && unread > 0 ? (
            <Button variant="secondary" onClick={() => setOpen({ kind: 'markAll', unread })}>
              <CheckCheck className="h-4 w-4" aria-hidden />
              全部已读（{unread}）
            </Button>
          ) : null}
          {tab === 'announcements' ? (
            <Button onClick={() => setOpen({ kind: 'editor', announcement: null })}>
              <Plus className="h-4 w-4" aria-hidden />
              创建公告
            </Button>
          ) : null}
          <Button
            variant="secondary"
            aria-label="刷新当前列表"
            title="刷新当前列表"
            onClick={tab === 'inbox' ? inbox.refresh : announcements.refresh}
          >
            <RefreshCw className="h-4 w-4" aria-hidden />
          </Button>
        </div>
      </header>

      <div role="tablist" className="flex gap-1 border-b border-slate-200 dark:border-slate-700">
        {canRead ? (
          <TabButton selected={tab === 'inbox'} onClick={() => switchTab('inbox')}>
            我的通知{unread > 0 ? `（${unread}）` : ''}
          </TabButton>
        ) : null}
        {canPublish ? (
          <TabButton selected={tab === 'announcements'} onClick={() => switchTab('announcements')}>
            公告管理
          </TabButton>
        ) : null}
      </div>

      {tab === 'inbox' ? (
        <InboxPanel list={inbox} />
      ) : (
        <AnnouncementPanel list={announcements} onOpen={setOpen} />
      )}

      {open?.kind === 'markAll' ? (
        <MarkAllReadDialog unread={open.unread} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'editor' ? (
        <AnnouncementEditor announcement={open.announcement} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'publish' || open?.kind === 'cancel' ? (
        <AnnouncementActionDialog
          action={open.kind}
          announcement={open.announcement}
          onClose={() => setOpen(null)}
        />
      ) : null}
    </div>
  );
}

function TabButton({
  selected,
  onClick,
  children,
}: {
  selected: boolean;
  onClick: () => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={selected}
      className={`-mb-px border-b-2 px-3 py-2 text-sm aria-selected:border-[var(--krov-accent,#059669)] aria-selected:font-medium border-transparent ${focusRing}`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function InboxPanel({
  list,
}: {
  list: ReturnType<typeof usePagedList<NotificationItem, InboxFilter>>;
}) {
  const categories = useDictionary('NOTIFICATION_CATEGORY');
  const kinds = useDictionary('NOTIFICATION_KIND');
  const priorities = useDictionary('NOTIFICATION_PRIORITY');
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const [marking, setMarking] = useState<string | null>(null);
  const mark = useMutation({
    mutationFn: (id: string) => markNotificationRead(id),
    onMutate: (id) => setMarking(id),
    onSettled: () => {
      setMarking(null);
      void queryClient.invalidateQueries({ queryKey: notificationKeys.all });
    },
    onError: (error) =>
      message.error(error instanceof Error && error.message ? error.message : '通知标记已读失败'),
    meta: { suppressGlobalError: true },
  });
  const now = serverNow();
  const { query } = list;
  return (
    <section aria-label="我的通知" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900">
        <label className="flex items-center gap-1 text-sm">
          通知分类
          <select
            className={selectClass}
            value={list.edited.category}
            onChange={(event) => list.set('category', event.target.value)}
          >
            <option value="ALL">全部分类</option>
            {['ORDER', 'BALANCE', 'MESSAGE', 'SYSTEM'].map((c) => (
              <option key={c} value={c}>
                {label(categories, c)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-1 text-sm">
          阅读状态
          <select
            className={selectClass}
            value={list.edited.unread}
            onChange={(event) => list.set('unread', event.target.value)}
          >
            <option value="ALL">全部通知</option>
            <option value="UNREAD">仅未读</option>
          </select>
        </label>
        <Button variant="secondary" onClick={list.submit}>
          查询
        </Button>
        <Button variant="secondary" onClick={list.reset}>
          重置
        </Button>
        <span className={`ml-auto text-xs ${mutedText}`}>
          实时广播仅作提示，刷新后的持久收件箱是最终结果
        </span>
      </div>
      {query.isPending ? (
        <p className={`py-10 text-center ${mutedText}`}>正在读取通知…</p>
      ) : query.isError && list.rows.length === 0 ? (
        <p role="alert" className="py-10 text-center text-red-600">
          {query.error.message}
        </p>
      ) : list.rows.length === 0 ? (
        <p className={`py-10 text-center ${mutedText}`}>当前筛选条件下暂无通知</p>
      ) : (
        <table className="w-full text-sm">
          <thead>
            <tr className={`text-left text-xs ${mutedText}`}>
              {['状态', '通知内容', '分类 / 类型', '关联资源', '优先级', '发生时间', '操作'].map(
                (h) => (
                  <th key={h} className="p-2">
                    {h}
                  </th>
                ),
              )}
            </tr>
          </thead>
          <tbody>
            {list.rows.map((n) => {
              const isOrder = (n.resourceType ?? '').toUpperCase() === 'ORDER';
              const below = isOrder
                ? n.resourceBusinessNo || '订单编号暂不可用'
                : n.resourceBusinessNo || (n.resourceDocumentId ? '可打开关联资源' : '无关联资源');
              return (
                <tr
                  key={n.notificationId}
                  data-notification-id={n.notificationId}
                  className={`border-t border-slate-100 dark:border-slate-800 ${n.read && isOrder ? 'opacity-60' : ''}`}
                >
                  <td className="p-2">{n.read ? '已读' : '未读'}</td>
                  <td className="p-2">
                    <p className="font-medium">
                      {n.title}
                      <span className={`ml-1 text-xs ${mutedText}`}>{label(kinds, n.kind)}</span>
                    </p>
                    <p className={`text-xs ${mutedText}`}>{n.summary}</p>
                  </td>
                  <td className="p-2">
                    {label(categories, n.category)}
                    <p className={`text-xs ${mutedText}`}>{n.eventType}</p>
                  </td>
                  <td className="p-2">
                    {n.resourceLabel || '无关联业务'}
                    <p className={`text-xs ${mutedText}`}>{below}</p>
                  </td>
                  <td className={`p-2 ${n.priority === 'HIGH' ? 'font-medium text-rose-600' : ''}`}>
                    {label(priorities, n.priority)}
                  </td>
                  <td className="p-2" title={formatDateTime(n.occurredAt ?? null)}>
                    {formatTimeLabel(n.occurredAt ?? null, now).label}
                  </td>
                  <td className="p-2">
                    <span className="flex gap-1">
                      {isOrder && n.resourceDocumentId ? (
                        <Button
                          size="sm"
                          variant="ghost"
                          onClick={() => {
                            if (!n.read) mark.mutate(n.notificationId);
                            navigate(
                              pathTo('/order-operations/orders/:orderId', {
                                orderId: n.resourceDocumentId as string,
                              }),
                            );
                          }}
                        >
                          打开关联订单
                        </Button>
                      ) : null}
                      {!n.read ? (
                        <Button
                          size="sm"
                          variant="ghost"
                          disabled={marking === n.notificationId}
                          onClick={() => mark.mutate(n.notificationId)}
                        >
                          标记已读
                        </Button>
                      ) : null}
                    </span>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <PaginationFooter
        total={query.data?.total ?? 0}
        page={list.page}
        pageSize={list.pageSize}
        pageCount={query.data?.pageCount ?? 0}
        noun="条通知"
        sizes={PAGE_SIZES}
        loading={list.busy}
        onPageChange={list.setPage}
        onPageSizeChange={list.changePageSize}
      />
    </section>
  );
}

function AnnouncementPanel({
  list,
  onOpen,
}: {
  list: ReturnType<typeof usePagedList<Announcement, AnnouncementFilter>>;
  onOpen: (open: Open) => void;
}) {
  const statuses = useDictionary('ANNOUNCEMENT_STATUS');
  const audiences = useDictionary('ANNOUNCEMENT_AUDIENCE');
  const priorities = useDictionary('NOTIFICATION_PRIORITY');
  const { query } = list;
  return (
    <section aria-label="公告管理" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900">
        <label className="flex items-center gap-1 text-sm">
          公告状态
          <select
            className={selectClass}
            value={list.edited.status}
            onChange={(event) => list.set('status', event.target.value)}
          >
            <option value="">全部状态</option>
            {['DRAFT', 'PUBLISHED', 'CANCELLED'].map((s) => (
              <option key={s} value={s}>
                {label(statuses, s)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-1 text-sm">
          目标受众
          <select
            className={selectClass}
            value={list.edited.audience}
            onChange={(event) => list.set('audience', event.target.value)}
          >
            <option value="">全部受众</option>
            {['ALL', 'OWNER', 'SERVICE_PROVIDER', 'ADMIN'].map((a) => (
              <option key={a} value={a}>
                {label(audiences, a)}
              </option>
            ))}
          </select>
        </label>
        <Button variant="secondary" onClick={list.submit}>
          查询
        </Button>
        <Button variant="secondary" onClick={list.reset}>
          重置
        </Button>
        <span className={`ml-auto text-xs ${mutedText}`}>
          发布后不可编辑；取消用于替代删除并保留审计
        </span>
      </div>
      {query.isPending ? (
        <p className={`py-10 text-center ${mutedText}`}>正在读取公告…</p>
      ) : query.isError && list.rows.length === 0 ? (
        <p role="alert" className="py-10 text-center text-red-600">
          {query.error.message}
        </p>
      ) : list.rows.length === 0 ? (
        <p className={`py-10 text-center ${mutedText}`}>当前筛选条件下暂无公告</p>
      ) : (
        <table className="w-full text-sm">
          <thead>
            <tr className={`text-left text-xs ${mutedText}`}>
              {[
                '公告编号',
                '标题 / 摘要',
                '受众',
                '优先级',
                '状态 / 版本',
                '发布时间',
                '失效 / 更新时间',
                '操作',
              ].map((h) => (
                <th key={h} className="p-2">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {list.rows.map((a) => (
              <tr
                key={a.documentId}
                data-announcement-no={a.announcementNo}
                className="border-t border-slate-100 dark:border-slate-800"
              >
                <td className="p-2 font-mono text-xs">{a.announcementNo}</td>
                <td className="max-w-72 p-2">
                  <p className="font-medium">{a.title}</p>
                  <p className={`truncate text-xs ${mutedText}`}>{a.summary}</p>
                </td>
                <td className="p-2">{label(audiences, a.audience)}</td>
                <td className="p-2">{label(priorities, a.priority)}</td>
                <td className="p-2">
                  {label(statuses, a.status)}
                  <p className={`text-xs ${mutedText}`}>v{a.version}</p>
                </td>
                <td className="p-2">{formatDateTime(a.publishAt)}</td>
                <td className="p-2">
                  {formatDateTime(a.expiresAt)}
                  <p className={`text-xs ${mutedText}`}>更新 {formatDateTime(a.updatedAt)}</p>
                </td>
                <td className="p-2">
                  <span className="flex flex-wrap gap-1">
                    <Button
                      size="sm"
                      variant="ghost"
                      onClick={() => onOpen({ kind: 'editor', announcement: a })}
                    >
                      {a.status === 'DRAFT' ? '编辑草稿' : '查看详情'}
                    </Button>
                    {a.status === 'DRAFT' ? (
                      <Button
                        size="sm"
                        variant="ghost"
                        onClick={() => onOpen({ kind: 'publish', announcement: a })}
                      >
                        发布公告
                      </Button>
                    ) : null}
                    {a.status !== 'CANCELLED' ? (
                      <Button
                        size="sm"
                        variant="ghost"
                        onClick={() => onOpen({ kind: 'cancel', announcement: a })}
                      >
                        取消并保留记录
                      </Button>
                    ) : null}
                  </span>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <PaginationFooter
        total={query.data?.total ?? 0}
        page={list.page}
        pageSize={list.pageSize}
        pageCount={query.data?.pageCount ?? 0}
        noun="条公告"
        sizes={PAGE_SIZES}
        loading={list.busy}
        onPageChange={list.setPage}
        onPageSizeChange={list.changePageSize}
      />
    </section>
  );
}
