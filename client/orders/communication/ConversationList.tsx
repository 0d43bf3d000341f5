import { Headphones, MessageCircle, Package } from 'lucide-react';
import { DictionaryBadge } from '@/core/dictionaries';
import { Button } from '@/core/ui';
import {
  conversationTitle,
  directRoleText,
  peopleLine,
  previewLine,
  timeOfDay,
  unreadBadge,
} from './rules';
import type { Conversation } from './types';

export type ListTab = 'ALL' | 'DIRECT' | 'SUPPORT' | 'ORDER';

export const TABS: readonly { value: ListTab; label: string }[] = [
  { value: 'ALL', label: '全部' },
  { value: 'DIRECT', label: '主动' },
  { value: 'SUPPORT', label: '客服' },
  { value: 'ORDER', label: '订单' },
];

export interface ConversationListProps {
  items: readonly Conversation[];
  allCount: number;
  tab: ListTab;
  onTab: (tab: ListTab) => void;
  selectedId: string | null;
  onSelect: (conversation: Conversation) => void;
  me: string;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  hasMore: boolean;
  loadingMore: boolean;
  onMore: () => void;
}

function TypeIcon({ type }: { type: Conversation['type'] }) {
  const Icon = type === 'ORDER' ? Package : type === 'SUPPORT' ? Headphones : MessageCircle;
  return <Icon className="mt-0.5 h-4 w-4 shrink-0 text-slate-500" aria-hidden />;
}

function Item({
  conversation: c,
  selected,
  me,
  onSelect,
}: {
  conversation: Conversation;
  selected: boolean;
  me: string;
  onSelect: () => void;
}) {
  const title = conversationTitle(c);
  const unread = unreadBadge(c.unreadCount);
  const showOrderNo = c.orderNo && c.orderNo !== c.subject;
  return (
    <li>
      <button
        type="button"
        aria-current={selected ? 'true' : undefined}
        onClick={onSelect}
        className={`flex w-full gap-2 border-b border-slate-100 px-3 py-2 text-left dark:border-slate-800 ${
          selected ? 'bg-blue-50 dark:bg-blue-950' : 'hover:bg-slate-50 dark:hover:bg-slate-900'
        }`}
      >
        <TypeIcon type={c.type} />
        <span className="flex min-w-0 flex-1 flex-col gap-0.5">
          <span className="flex items-center gap-1.5">
            <span className="truncate text-sm font-medium">{title}</span>
            {c.type === 'DIRECT' ? (
              <span className="shrink-0 rounded bg-violet-100 px-1 text-xs text-violet-700 dark:bg-violet-950 dark:text-violet-300">
                {directRoleText(c)}
              </span>
            ) : null}
            {c.draftId ? (
              <span className="shrink-0 rounded bg-amber-100 px-1 text-xs text-amber-700">
                待发送
              </span>
            ) : (
              <DictionaryBadge code="CONVERSATION_STATUS" value={c.status} className="shrink-0" />
            )}
            <span className="ml-auto shrink-0 text-xs text-slate-400">
              {timeOfDay(c.updatedAt)}
            </span>
          </span>
          <span className="truncate text-xs text-slate-500">{previewLine(c)}</span>
          <span className="flex items-center gap-2 text-xs text-slate-400">
            <span className="truncate">{peopleLine(c, me)}</span>
            {showOrderNo ? <span className="shrink-0">#{c.orderNo}</span> : null}
            {unread ? (
              <span
                className="ml-auto shrink-0 rounded-full bg-rose-500 px-1.5 text-white"
                aria-label={`未读 ${unread}`}
              >
                {unread}
              </span>
            ) : null}
          </span>
        </span>
      </button>
    </li>
  );
}

/** The left column: tabs with counts, the queue, "加载更多会话". */
export function ConversationList(props: ConversationListProps) {
  const { items, tab, selectedId, me, loading, error } = props;
  return (
    <section aria-label="会话队列" className="flex min-h-0 flex-col">
      <div
        role="tablist"
        aria-label="会话类型"
        className="flex gap-1 border-b border-slate-200 px-2 dark:border-slate-700"
      >
        {TABS.map((t) => (
          <button
            key={t.value}
            type="button"
            role="tab"
            aria-selected={tab === t.value}
            onClick={() => props.onTab(t.value)}
            className={`px-2 py-2 text-sm ${
              tab === t.value
                ? 'border-b-2 border-blue-600 font-medium text-blue-600'
                : 'text-slate-500'
            }`}
          >
            {t.value === 'ALL' ? `全部 (${props.allCount})` : t.label}
          </button>
        ))}
      </div>
      <div className="flex items-center gap-2 px-3 py-1.5 text-xs text-slate-500">
        <span>{`当前显示 ${items.length} 条会话`}</span>
        {props.refreshing ? <span>同步中</span> : null}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {loading ? (
          <p className="p-4 text-sm text-slate-500">正在加载会话队列...</p>
        ) : error ? (
          <div className="p-4 text-sm">
            <p className="font-medium text-rose-600">加载失败</p>
            <p className="text-slate-500">{error}</p>
          </div>
        ) : items.length === 0 ? (
          <p className="p-4 text-sm text-slate-500">暂无符合条件的会话</p>
        ) : (
          <ul>
            {items.map((c) => (
              <Item
                key={c.id}
                conversation={c}
                me={me}
                selected={c.id === selectedId}
                onSelect={() => props.onSelect(c)}
              />
            ))}
          </ul>
        )}
        {props.hasMore && !loading && !error ? (
          <div className="p-2 text-center">
            <Button size="sm" variant="ghost" disabled={props.loadingMore} onClick={props.onMore}>
              加载更多会话
            </Button>
          </div>
        ) : null}
      </div>
    </section>
  );
}
