import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { Link } from 'react-router';
import { PanelRightClose, PanelRightOpen } from 'lucide-react';
import { DictionaryBadge } from '@/core/dictionaries';
import { pathTo } from '@/core/shell/routeTable';
import { formatDateTime } from '@/core/time';
import { Button, copyText } from '@/core/ui';
import { MessageItem } from './MessageItem';
import { BOTTOM_SLACK_PX, type EngineSnapshot } from './sync/engine';
import { conversationTitle, directBusinessNo, directRoleText, whoText } from './rules';
import type { Capabilities, ChatAttachment, Conversation } from './types';

export interface PaneActions {
  claim: boolean;
  transfer: boolean;
  close: boolean;
}

export interface ConversationPaneProps {
  conversation: Conversation;
  capabilities: Capabilities;
  me: string;
  snapshot: EngineSnapshot;
  actions: PaneActions;
  claiming: boolean;
  sidePanel: boolean;
  onSidePanel: (open: boolean) => void;
  onClaim: () => void;
  onTransfer: () => void;
  onClose: () => void;
  onOlder: () => void;
  onScrolled: (atBottom: boolean) => void;
  onScrolledToEnd: () => void;
  onOpenAttachment: (attachment: ChatAttachment) => void;
  inlineAddress: (attachment: ChatAttachment) => string | null;
  composer: ReactNode;
}

function Copyable({ label, value }: { label: string; value: string }) {
  return (
    <button
      type="button"
      className="font-mono text-xs text-blue-600 hover:underline"
      title={`复制${label}`}
      onClick={() => void copyText(value, label, { success: `已复制${label}` })}
    >
      {value}
    </button>
  );
}

function headerLine(c: Conversation, me: string, capabilities: Capabilities): string {
  const direct = c.type === 'DIRECT';
  const name = c.counterpart?.displayName?.trim() || '订单三方成员';
  let line = `${direct ? directRoleText(c) : '客户'}: ${name}`;
  if (direct) {
    const number = directBusinessNo(c);
    if (number) line += `（${number}）`;
    if (c.subject) line += ` · 主题: ${c.subject}`;
    line += ` · 发起: ${whoText(c.originAdminId, c.originAdminName, me) ?? c.originAdminId ?? '未知'}`;
  }
  const assignee = whoText(c.assigneeAdminId, c.assigneeAdminName, me) ?? '-';
  line += ` · ${direct ? '承接' : '坐席'}: ${assignee}`;
  if (direct) {
    const visibility = c.draftId
      ? '本地草稿，首条消息发送后创建'
      : capabilities.directConversationAccessMode === 'SHARED_VISIBLE'
        ? '有权限客服共享'
        : '发起与历次转交客服隔离';
    line += ` · 可见模式: ${visibility}`;
  }
  return line;
}

/** The open conversation: header, messages oldest first, the composer and the side panel. */
export function ConversationPane(props: ConversationPaneProps) {
  const { conversation: c, snapshot, me, actions } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const heightBeforeOlder = useRef<{ height: number; top: number } | null>(null);
  const direct = c.type === 'DIRECT';

  // An older page keeps the reading position: offset grows by what was added above.
  useLayoutEffect(() => {
    const el = scroller.current;
    const before = heightBeforeOlder.current;
    if (!el) return;
    if (before && !snapshot.loadingOlder) {
      heightBeforeOlder.current = null;
      el.scrollTop = Math.max(before.top, before.top + (el.scrollHeight - before.height));
      return;
    }
    if (snapshot.scrollToEnd && snapshot.messages.length > 0) {
      el.scrollTop = el.scrollHeight;
      props.onScrolledToEnd();
    }
  });

  const older = () => {
    const el = scroller.current;
    if (el) heightBeforeOlder.current = { height: el.scrollHeight, top: el.scrollTop };
    props.onOlder();
  };

  const title = conversationTitle(c, true);
  return (
    <div className="flex min-h-0 flex-1">
      <section aria-label="会话详情" className="flex min-w-0 flex-1 flex-col">
        <header className="flex flex-wrap items-start gap-2 border-b border-slate-200 px-4 py-3 dark:border-slate-700">
          <div className="min-w-0 flex-1">
            <div className="flex items-center gap-2">
              <h2 className="truncate text-base font-semibold">{title}</h2>
              <DictionaryBadge code="CONVERSATION_TYPE" value={c.type} />
              {c.draftId ? (
                <span className="rounded bg-amber-100 px-1 text-xs text-amber-700">待发送</span>
              ) : (
                <DictionaryBadge code="CONVERSATION_STATUS" value={c.status} />
              )}
            </div>
            <p className="mt-1 text-xs text-slate-500">{headerLine(c, me, props.capabilities)}</p>
          </div>
          <div className="flex flex-wrap gap-2">
            {c.orderId ? (
              <Link
                to={pathTo('/order-operations/orders/:orderId', { orderId: c.orderId })}
                className="inline-flex h-7 items-center rounded border border-slate-300 px-2 text-xs hover:bg-slate-50 dark:border-slate-600 dark:hover:bg-slate-800"
              >
                查看订单
              </Link>
            ) : null}
            {actions.claim ? (
              <Button size="sm" variant="primary" disabled={props.claiming} onClick={props.onClaim}>
                认领
              </Button>
            ) : null}
            {actions.transfer ? (
              <Button size="sm" onClick={props.onTransfer}>
                转派
              </Button>
            ) : null}
            {actions.close ? (
              <Button size="sm" variant="danger" onClick={props.onClose}>
                关闭
              </Button>
            ) : null}
            {c.draftId ? null : (
              <Button size="sm" variant="ghost" onClick={() => props.onSidePanel(!props.sidePanel)}>
                {props.sidePanel ? (
                  <PanelRightClose className="h-4 w-4" aria-hidden />
                ) : (
                  <PanelRightOpen className="h-4 w-4" aria-hidden />
                )}
                {props.sidePanel ? '隐藏右侧看板' : '显示右侧看板'}
              </Button>
            )}
          </div>
        </header>
        <div
          ref={scroller}
          className="min-h-0 flex-1 overflow-y-auto"
          data-testid="message-scroller"
          onScroll={(event) => {
            const el = event.currentTarget;
            props.onScrolled(el.scrollHeight - el.scrollTop - el.clientHeight <= BOTTOM_SLACK_PX);
          }}
        >
          {snapshot.hasOlder ? (
            <div className="p-2 text-center">
              <Button size="sm" variant="ghost" disabled={snapshot.loadingOlder} onClick={older}>
                加载更早的历史记录
              </Button>
            </div>
          ) : null}
          {snapshot.loading ? (
            <p className="p-6 text-center text-sm text-slate-500">正在加载消息记录...</p>
          ) : snapshot.loadError ? (
            <div className="p-6 text-center text-sm">
              <p className="font-medium text-rose-600">消息读取失败</p>
              <p className="text-slate-500">{snapshot.loadError}</p>
            </div>
          ) : snapshot.messages.length === 0 ? (
            <p className="p-6 text-center text-sm text-slate-500">
              {c.draftId
                ? '当前仅为本地聊天窗口；发送第一条消息后才会创建会话'
                : '会话尚无任何消息记录'}
            </p>
          ) : (
            <ol aria-label="消息记录" className="py-2">
              {snapshot.messages.map((m) => (
                <MessageItem
                  key={m.id}
                  message={m}
                  me={me}
                  inlineAddress={props.inlineAddress}
                  onOpen={props.onOpenAttachment}
                />
              ))}
            </ol>
          )}
        </div>
        {props.composer}
      </section>
      {props.sidePanel && !c.draftId ? (
        <aside
          aria-label="业务上下文看板"
          className="flex w-64 shrink-0 flex-col gap-4 overflow-y-auto border-l border-slate-200 p-4 text-sm dark:border-slate-700"
        >
          <div className="flex items-center justify-between">
            <h3 className="font-semibold">业务上下文看板</h3>
            <Button size="sm" variant="ghost" onClick={() => props.onSidePanel(false)}>
              折叠侧边栏
            </Button>
          </div>
          <div className="flex flex-col gap-1">
            <h4 className="text-xs text-slate-500">会话类型与状态</h4>
            <div className="flex gap-1">
              <DictionaryBadge code="CONVERSATION_TYPE" value={c.type} />
              <DictionaryBadge code="CONVERSATION_STATUS" value={c.status} />
              <span className="text-xs text-slate-500">{`版本 v${c.version}`}</span>
            </div>
            <div className="text-xs">
              会话编号 <Copyable label="会话编号" value={c.id} />
            </div>
            <div className="text-xs text-slate-500">{`最后更新 ${formatDateTime(c.updatedAt)}`}</div>
          </div>
          <div className="flex flex-col gap-1">
            <h4 className="text-xs text-slate-500">关联订单</h4>
            {c.orderId || c.orderNo ? (
              <div className="flex flex-col gap-1 text-xs">
                {c.orderId ? (
                  <Link
                    className="text-blue-600 hover:underline"
                    to={pathTo('/order-operations/orders/:orderId', { orderId: c.orderId })}
                  >
                    详情
                  </Link>
                ) : null}
                <span>
                  订单号{' '}
                  {c.orderNo ? <Copyable label="订单号" value={c.orderNo} /> : '编号暂不可用'}
                </span>
              </div>
            ) : (
              <p className="text-xs text-slate-500">
                {direct
                  ? '平台主动发起的一对一会话，不依赖订单'
                  : '暂无关联订单号（平台客服咨询会话）'}
              </p>
            )}
          </div>
          <div className="flex flex-col gap-1 text-xs">
            <h4 className="text-xs text-slate-500">人员与指派</h4>
            <span>
              {direct ? directRoleText(c) : '客户 / 对方'}:{' '}
              {c.counterpart?.displayName?.trim() || '未命名客户'}
            </span>
            {direct && directBusinessNo(c) ? (
              <span>
                目标业务编号 <Copyable label="目标业务编号" value={directBusinessNo(c) ?? ''} />
              </span>
            ) : null}
            {direct ? (
              <span>{`发起客服: ${whoText(c.originAdminId, c.originAdminName, me) ?? '未知'}`}</span>
            ) : null}
            <span>
              {`${direct ? '当前承接客服' : '当前指派客服'}: ${
                whoText(c.assigneeAdminId, c.assigneeAdminName, me) ?? '尚未指派客服'
              }`}
            </span>
          </div>
          {actions.claim || actions.transfer || actions.close ? (
            <div className="flex flex-col gap-2">
              <h4 className="text-xs text-slate-500">工作台操作</h4>
              {actions.claim ? (
                <Button
                  size="sm"
                  variant="primary"
                  disabled={props.claiming}
                  onClick={props.onClaim}
                >
                  立即认领此会话
                </Button>
              ) : null}
              {actions.transfer ? (
                <Button size="sm" onClick={props.onTransfer}>
                  转派其他客服
                </Button>
              ) : null}
              {actions.close ? (
                <Button size="sm" variant="danger" onClick={props.onClose}>
                  处理完成并关闭会话
                </Button>
              ) : null}
            </div>
          ) : null}
        </aside>
      ) : null}
    </div>
  );
}
