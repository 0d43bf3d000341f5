import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from 'react';
import { useInfiniteQuery, useQuery, useQueryClient } from '@tanstack/react-query';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { Plus, RefreshCw } from 'lucide-react';
import { isApiError } from '@/core/api';
import { useCommand } from '@/core/command';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { getHost } from '@/core/host';
import {
  communicationKeys,
  useRealtimeConnection,
  useRealtimeEvents,
  useRealtimeReconcile,
} from '@/core/realtime';
import { has, usePermissions, useSession } from '@/core/session';
import { displayName } from '@/core/session/sessionStore';
import { Button, message, Select } from '@/core/ui';
import { CommunicationMediaPreviewDialog } from '../evidence/CommunicationMediaPreviewDialog';
import type { PreviewAttachment } from '../evidence/mediaText';
import { validateFileAddress } from '../evidence/accessAddress';
import type { OrderDirectConversationDraft } from '../model/conversationDraft';
import {
  attachmentAddress,
  centerKeys,
  claimConversation,
  deleteAttachment,
  engineApi,
  fetchCapabilities,
  fetchAssignees,
  fetchConversation,
  fetchConversations,
  uploadAttachment,
  type ConversationQuery,
} from './api';
import { Composer } from './Composer';
import { ConversationActionDialog, type ConversationAction } from './ConversationActionDialog';
import { ConversationList, type ListTab } from './ConversationList';
import { ConversationPane } from './ConversationPane';
import {
  flattenPages,
  mergeConversation,
  withoutConversation,
  withReadSequence,
} from './conversationCache';
import { NewDirectConversationDialog } from './NewDirectConversationDialog';
import { RealtimeBadge, RealtimeBanner } from './RealtimeStatus';
import {
  checkAttachment,
  composerPlaceholder,
  draftConversation,
  exactHttpAddress,
  mayClose,
  maySend,
  mayTransfer,
  readDraft,
  showClaim,
  type Actor,
} from './rules';
import { ConversationSyncEngine, type DirectSendResult } from './sync/engine';
import type { ChatAttachment, Conversation } from './types';

const DEFAULT_FILTER: ConversationQuery = {
  type: 'ALL',
  status: 'OPEN',
  assigneeAdminId: 'ALL',
  unreadOnly: false,
  q: '',
};
const SEARCH_MAX = 80;

function tabOf(type: string): ListTab {
  return type === 'DIRECT' || type === 'SUPPORT' || type === 'ORDER' ? type : 'ALL';
}

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message.trim() ? error.message : fallback;
}

const DIRECT_SENT_NOTICE = (meta: DirectSendResult['meta']) =>
  meta.created
    ? '一对一会话已创建，首条消息已发送'
    : meta.reopened
      ? '历史会话已重新开启，消息已发送'
      : '消息已发送到现有一对一会话';

export default function CommunicationCenterScreen() {
  const session = useSession();
  const permissions = usePermissions();
  const queryClient = useQueryClient();
  const location = useLocation();
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const connection = useRealtimeConnection();

  const me = String(session?.user.documentId ?? session?.user.id ?? '');
  const myName = displayName(session?.user);
  const canRead = has(permissions, 'communication-center.read');
  const actor: Actor = useMemo(
    () => ({
      adminId: me,
      canReply: has(permissions, 'communication-center.reply'),
      canAssign: has(permissions, 'communication-center.assign'),
      holdsAll: permissions.permissions.has('*'),
    }),
    [me, permissions],
  );

  const capabilitiesQuery = useQuery({
    queryKey: centerKeys.capabilities,
    queryFn: ({ signal }) => fetchCapabilities(signal),
    enabled: canRead,
    meta: { suppressGlobalError: true },
  });
  const caps = capabilitiesQuery.data;
  const moduleOpen = Boolean(caps) && caps?.mode !== 'DISABLED';

  // --- filters and list -------------------------------------------------------------------------
  const [edited, setEdited] = useState<ConversationQuery>(DEFAULT_FILTER);
  const [applied, setApplied] = useState<ConversationQuery>(DEFAULT_FILTER);
  const [tab, setTab] = useState<ListTab>('ALL');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<OrderDirectConversationDraft | null>(null);

  const list = useInfiniteQuery({
    queryKey: [...communicationKeys.conversations, applied],
    queryFn: ({ pageParam, signal }) => fetchConversations(applied, pageParam, signal),
    initialPageParam: null as string | null,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
    enabled: moduleOpen,
    meta: { suppressGlobalError: true },
  });
  const loaded = useMemo(() => flattenPages(list.data), [list.data]);
  const draftItem = useMemo(
    () =>
      draft
        ? draftConversation(draft, { adminId: me, name: myName }, new Date().toISOString())
        : null,
    [draft, me, myName],
  );
  const shownItems = useMemo(() => {
    const byTab = loaded.filter((c) => tab === 'ALL' || c.type === tab);
    return draftItem && (tab === 'ALL' || tab === 'DIRECT') ? [draftItem, ...byTab] : byTab;
  }, [loaded, tab, draftItem]);

  const assignees = useQuery({
    queryKey: centerKeys.assignees,
    queryFn: ({ signal }) => fetchAssignees(signal),
    enabled: moduleOpen && actor.canAssign,
  });
  const typeDictionary = useDictionary('CONVERSATION_TYPE');
  const statusDictionary = useDictionary('CONVERSATION_STATUS');

  // --- the engine -------------------------------------------------------------------------------
  // What the engine's callbacks need from the latest render.
  const latest = useRef({
    caps,
    canRead,
    remove: (_id: string) => undefined as void,
    draftSent: (_result: DirectSendResult) => undefined as void,
  });
  const [engine] = useState(
    () =>
      new ConversationSyncEngine({
        api: engineApi,
        scheduler: {
          setTimeout: (run, ms) => window.setTimeout(run, ms),
          clearTimeout: (handle) => window.clearTimeout(handle as number),
        },
        random: Math.random,
        visible: () => document.visibilityState === 'visible',
        newUuid: () => crypto.randomUUID(),
        mayReport: () => latest.current.canRead && latest.current.caps?.mode !== 'DISABLED',
        notify: (tone, text) => message[tone](text),
        conversationChanged: (c) =>
          queryClient.setQueryData<Conversation>(communicationKeys.conversation(c.id), (cached) =>
            mergeConversation(cached, c),
          ),
        readConfirmed: (id, read) =>
          queryClient.setQueryData<Conversation>(communicationKeys.conversation(id), (cached) =>
            withReadSequence(cached, read),
          ),
        removed: (id) => latest.current.remove(id),
        refreshLists: (id) => {
          void queryClient.invalidateQueries({ queryKey: communicationKeys.queueSummary });
          void queryClient.invalidateQueries({ queryKey: communicationKeys.conversations });
          if (id) {
            void queryClient.invalidateQueries({ queryKey: communicationKeys.conversation(id) });
          }
        },
        draftSent: (result) => latest.current.draftSent(result),
      }),
  );
  const snapshot = useSyncExternalStore(engine.subscribe.bind(engine), engine.getSnapshot);
  useEffect(() => () => engine.dispose(), [engine]);

  const selectedDraft = draft && selectedId === draft.draftId ? draftItem : null;
  const detail = useQuery({
    queryKey: communicationKeys.conversation(selectedId ?? ''),
    queryFn: async ({ signal }) => {
      try {
        return await fetchConversation(selectedId ?? '', signal);
      } catch (error) {
        // 403 or 404: the conversation is gone for this admin.
        if (isApiError(error) && (error.status === 403 || error.status === 404)) {
          latest.current.remove(selectedId ?? '');
        }
        throw error;
      }
    },
    enabled: moduleOpen && selectedId !== null && !selectedDraft,
    retry: (count, error) => !(isApiError(error) && error.status < 500) && count < 1,
    meta: { suppressGlobalError: true },
  });
  const conversation: Conversation | null =
    selectedDraft ?? detail.data ?? loaded.find((c) => c.id === selectedId) ?? null;

  // --- composer state ---------------------------------------------------------------------------
  const [text, setText] = useState('');
  const [ready, setReady] = useState<ChatAttachment[]>([]);
  const [uploading, setUploading] = useState(false);
  const readyRef = useRef(ready);
  useLayoutEffect(() => {
    readyRef.current = ready;
  });
  const dropReady = useCallback(() => {
    for (const a of readyRef.current) deleteAttachment(a.documentId).catch(() => undefined);
    setReady([]);
  }, []);
  useEffect(() => () => dropReady(), [dropReady]);

  const [preview, setPreview] = useState<PreviewAttachment | null>(null);
  const [dialog, setDialog] = useState<ConversationAction | null>(null);
  const [newDirect, setNewDirect] = useState(false);
  const [sidePanel, setSidePanel] = useState(true);

  /** Switches the open conversation (null: none); false when a pending send refuses. */
  const select = useCallback(
    (id: string | null, force = false, withDraft: OrderDirectConversationDraft | null = null) => {
      if (id === selectedId && !force) return true;
      if (!engine.open(id, { force, draft: withDraft })) return false;
      dropReady();
      setText('');
      setPreview(null);
      setDialog(null);
      setSelectedId(id);
      return true;
    },
    [engine, selectedId, dropReady],
  );

  const removeConversation = (id: string) => {
    queryClient.removeQueries({ queryKey: communicationKeys.conversation(id) });
    queryClient.setQueriesData(
      { queryKey: communicationKeys.conversations },
      (data: Parameters<typeof withoutConversation>[0]) => withoutConversation(data, id),
    );
    if (selectedId === id || engine.getSnapshot().conversationId === id) select(null, true);
  };
  const draftSent = (result: DirectSendResult) => {
    setDraft(null);
    setSelectedId(result.conversation.id);
    setText('');
    setReady([]);
    message.success(DIRECT_SENT_NOTICE(result.meta));
    void queryClient.invalidateQueries({ queryKey: communicationKeys.conversations });
    void queryClient.invalidateQueries({ queryKey: communicationKeys.queueSummary });
  };

  useLayoutEffect(() => {
    latest.current = { caps, canRead, remove: removeConversation, draftSent };
  });

  // --- automatic selection, draft arrival and the route's q -----------------------------------
  useEffect(() => {
    if (!moduleOpen || selectedId !== null) return;
    if (draftItem && (tab === 'ALL' || tab === 'DIRECT')) {
      // eslint-disable-next-line react-hooks/set-state-in-effect -- follows the engine, an outside store
      select(draftItem.id, false, draft);
      return;
    }
    const first = shownItems[0];
    if (first && !list.isFetching) select(first.id);
  }, [moduleOpen, selectedId, draftItem, draft, tab, shownItems, list.isFetching, select]);

  const arrivedDraft = useMemo(() => readDraft(location.state), [location.state]);
  useEffect(() => {
    if (!arrivedDraft) return;
    // The navigation state is the router's: taken over once, then cleared.
    // eslint-disable-next-line react-hooks/set-state-in-effect -- taken over from the router once
    if (select(arrivedDraft.draftId, false, arrivedDraft)) {
      setDraft(arrivedDraft);
      const direct = { ...DEFAULT_FILTER, type: 'DIRECT' };
      setEdited(direct);
      setApplied(direct);
      setTab('DIRECT');
    }
    void navigate(`${location.pathname}${location.search}`, { replace: true, state: null });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [arrivedDraft]);

  const routeQuery = searchParams.get('q')?.trim() ?? '';
  useEffect(() => {
    if (!routeQuery || (draft && selectedId === draft.draftId)) return;
    const q = Array.from(routeQuery).slice(0, SEARCH_MAX).join('');
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the route's q is the router's
    setEdited((f) => ({ ...f, q }));
    setApplied((f) => ({ ...f, q }));
    select(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [routeQuery]);

  // --- realtime ----------------------------------------------------------------------------------
  useRealtimeEvents(['message.created', 'conversation.updated', 'read.updated'], (event) => {
    if (event.eventType === 'message.created') {
      engine.messageCreated(event.data.conversationId, event.data.message);
    } else if (event.eventType === 'conversation.updated') {
      engine.conversationUpdated(event.data);
    }
  });
  useRealtimeReconcile((reason, scope) => {
    if (scope.conversationId === undefined) {
      void queryClient.invalidateQueries({ queryKey: centerKeys.capabilities });
    }
    engine.reconcile(reason, scope.conversationId);
  });
  useEffect(() => {
    const activated = () => engine.windowActivated();
    window.addEventListener('focus', activated);
    document.addEventListener('visibilitychange', activated);
    return () => {
      window.removeEventListener('focus', activated);
      document.removeEventListener('visibilitychange', activated);
    };
  }, [engine]);

  // --- rules for the open conversation ----------------------------------------------------------
  const sendAllowed = Boolean(caps && conversation && maySend(caps, conversation, actor));
  const paneActions = {
    claim: Boolean(caps && conversation && showClaim(caps, conversation, actor)),
    transfer: Boolean(caps && conversation && mayTransfer(caps, conversation, actor)),
    close: Boolean(caps && conversation && mayClose(caps, conversation, actor)),
  };
  // An open transfer or close dialog closes when its action stops being allowed.
  const openDialog = dialog && paneActions[dialog] ? dialog : null;
  // When sending stops being allowed, unsent uploads and a failed message go.
  useEffect(() => {
    if (sendAllowed) return;
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the uploads are deleted outside too
    dropReady();
    engine.sendingForbidden();
  }, [sendAllowed, engine, dropReady]);
  const readSequence = conversation?.readSequence ?? 0;
  useEffect(() => {
    engine.conversationRead(readSequence);
  }, [engine, readSequence]);

  const claim = useCommand({
    send: claimConversation,
    invalidates: [communicationKeys.queueSummary, communicationKeys.conversations],
    conflict: { reread: [communicationKeys.conversation(selectedId ?? '')] },
    failureText: '认领会话失败',
    successText: '客服会话已认领',
    onSuccess: () =>
      void queryClient.invalidateQueries({
        queryKey: communicationKeys.conversation(selectedId ?? ''),
      }),
  });

  // --- attachments ------------------------------------------------------------------------------
  const pick = async (file: File) => {
    if (!caps || !conversation) return;
    const check = checkAttachment(file, caps, ready);
    if (!check.ok) {
      message.error(check.text);
      return;
    }
    const target = { id: conversation.id, generation: engine.getSnapshot().generation };
    setUploading(true);
    try {
      const uploaded = await uploadAttachment(file);
      const snap = engine.getSnapshot();
      const still = snap.conversationId === target.id && snap.generation === target.generation;
      const allowed =
        still && latest.current.caps && maySend(latest.current.caps, conversation, actor);
      const room = readyRef.current.length < (latest.current.caps?.messageAttachmentMaxCount ?? 0);
      if (still && allowed && uploaded.validationStatus === 'PASSED' && room) {
        setReady((list) => [...list, uploaded]);
      } else {
        deleteAttachment(uploaded.documentId).catch(() => undefined);
        if (still) message.error('附件尚未通过安全校验，请重新选择');
      }
    } catch (error) {
      const snap = engine.getSnapshot();
      if (snap.conversationId === target.id && snap.generation === target.generation) {
        message.error(failureText(error, '聊天附件上传失败'));
      }
    } finally {
      setUploading(false);
    }
  };
  const removeReady = async (attachment: ChatAttachment) => {
    try {
      await deleteAttachment(attachment.documentId);
      setReady((list) => list.filter((a) => a.documentId !== attachment.documentId));
    } catch (error) {
      message.error(failureText(error, '临时附件删除失败'));
    }
  };

  const [addresses, setAddresses] = useState<Record<string, string>>({});
  const requested = useRef(new Set<string>());
  const inlineAddress = useCallback(
    (a: ChatAttachment) => {
      const known = addresses[a.documentId];
      if (known) return known;
      if (!requested.current.has(a.documentId)) {
        requested.current.add(a.documentId);
        attachmentAddress(a.documentId)
          .then((url) => {
            const safe = validateFileAddress(url);
            setAddresses((all) => ({ ...all, [a.documentId]: safe }));
          })
          .catch(() => undefined);
      }
      return null;
    },
    [addresses],
  );

  const openAttachment = async (a: ChatAttachment) => {
    let url: string;
    try {
      url = exactHttpAddress(a.url) ?? (await attachmentAddress(a.documentId));
    } catch (error) {
      message.error(failureText(error, '附件访问地址获取失败'));
      return;
    }
    try {
      url = validateFileAddress(url);
    } catch {
      message.error('附件访问地址无效');
      return;
    }
    if (a.mediaType === 'IMAGE' || a.mediaType === 'VIDEO') {
      setPreview({
        documentId: a.documentId,
        fileNo: a.fileNo ?? '',
        purpose: a.purpose,
        status: a.status,
        mediaType: a.mediaType,
        mimeType: a.mimeType,
        sizeBytes: a.sizeBytes,
        width: a.width ?? null,
        height: a.height ?? null,
        url,
        originalFilename: a.originalFilename ?? '',
        validationStatus: a.validationStatus,
      });
      return;
    }
    try {
      await getHost().openUrl(url);
    } catch {
      message.error('浏览器阻止了附件窗口');
    }
  };

  // --- refresh ----------------------------------------------------------------------------------
  const [refreshing, setRefreshing] = useState(false);
  const refresh = async () => {
    setRefreshing(true);
    try {
      await engine.runFill(true);
      await Promise.all([
        queryClient.invalidateQueries({ queryKey: centerKeys.capabilities }),
        queryClient.invalidateQueries({ queryKey: communicationKeys.queueSummary }),
        queryClient.invalidateQueries({ queryKey: communicationKeys.conversations }),
        selectedId && !selectedDraft
          ? queryClient.invalidateQueries({ queryKey: communicationKeys.conversation(selectedId) })
          : Promise.resolve(),
      ]);
      if (selectedId && !selectedDraft) await engine.reload();
    } catch {
      message.error('通讯中心刷新失败');
    } finally {
      setRefreshing(false);
    }
  };

  // --- filters ----------------------------------------------------------------------------------
  const applyFilter = () => {
    if (!select(null)) return;
    setApplied(edited);
    setTab(tabOf(edited.type));
  };
  const resetFilter = () => {
    if (!select(null)) return;
    setEdited(DEFAULT_FILTER);
    setApplied(DEFAULT_FILTER);
    setTab('ALL');
  };
  const chooseTab = (next: ListTab) => {
    if (!select(null)) return;
    setTab(next);
    setEdited((f) => ({ ...f, type: next }));
    setApplied((f) => ({ ...f, type: next }));
  };

  const canCreateDirect =
    caps?.mode === 'ACTIVE' &&
    has(permissions, 'communication-center.read') &&
    has(permissions, 'communication-center.reply') &&
    has(permissions, 'user.read');

  // --- render -----------------------------------------------------------------------------------
  const header = (
    <header className="flex flex-wrap items-center gap-3 border-b border-slate-200 px-4 py-3 dark:border-slate-700">
      <div className="min-w-0 flex-1">
        <h1 className="text-lg font-semibold">订单与客服沟通</h1>
        <p className="text-xs text-slate-500">
          统一处理订单、客服咨询及后台主动发起的老板/打手一对一会话，消息与已读状态双向实时同步
        </p>
      </div>
      <span className="text-xs text-slate-500">{`当前坐席: ${myName}`}</span>
      <RealtimeBadge status={connection.status} />
      <Button
        size="sm"
        variant="primary"
        disabled={!canCreateDirect}
        aria-label={canCreateDirect ? '新建一对一会话' : '当前不可新建一对一会话'}
        onClick={() => setNewDirect(true)}
      >
        <Plus className="h-4 w-4" aria-hidden />
        新建会话
      </Button>
      <Button
        size="sm"
        variant="ghost"
        aria-label="刷新通讯中心"
        disabled={refreshing}
        onClick={() => void refresh()}
      >
        <RefreshCw className={`h-4 w-4 ${refreshing ? 'animate-spin' : ''}`} aria-hidden />
      </Button>
    </header>
  );

  if (!caps) {
    return (
      <div className="flex h-full flex-col">
        {header}
        <div className="p-6 text-sm">
          {capabilitiesQuery.isError ? (
            <p className="text-rose-600">
              {failureText(capabilitiesQuery.error, '通讯能力读取失败')}
            </p>
          ) : (
            <p className="text-slate-500">正在读取通讯能力...</p>
          )}
        </div>
      </div>
    );
  }
  if (caps.mode === 'DISABLED') {
    return (
      <div className="flex h-full flex-col">
        {header}
        <RealtimeBanner
          status={connection.status}
          lastError={connection.lastError?.message ?? null}
        />
        <div className="m-6 rounded border border-slate-200 p-6 text-center dark:border-slate-700">
          <p className="font-medium">后端通讯模块当前为停用状态</p>
          <p className="mt-1 text-sm text-slate-500">
            启用配置后，全局实时插件会恢复连接，此页面会自动恢复队列。
          </p>
        </div>
      </div>
    );
  }

  const typeOptions = dictionaryOptions(typeDictionary, ['ORDER', 'SUPPORT', 'DIRECT']).map((o) =>
    o.value === 'DIRECT' && o.label === 'DIRECT' ? { ...o, label: '主动沟通' } : o,
  );
  const failedPending = snapshot.pending?.status === 'FAILED';

  return (
    <div className="flex h-full min-h-0 flex-col">
      {header}
      <RealtimeBanner
        status={connection.status}
        lastError={connection.lastError?.message ?? null}
      />
      {caps.mode === 'READ_ONLY' ? (
        <p
          role="note"
          className="bg-amber-50 px-4 py-2 text-xs text-amber-800 dark:bg-amber-950 dark:text-amber-200"
        >
          通讯模块当前为只读模式：可以检索、查看附件并更新已读位置，发送、上传、认领、转派和关闭均由后端禁止。
        </p>
      ) : null}
      <div className="flex flex-wrap items-end gap-2 border-b border-slate-200 px-4 py-2 dark:border-slate-700">
        <input
          aria-label="搜索会话"
          className="h-8 w-72 rounded border border-slate-300 px-2 text-sm dark:border-slate-600 dark:bg-slate-900"
          placeholder="搜索会话号、订单号、主题、客户、打手或客服..."
          maxLength={SEARCH_MAX}
          value={edited.q}
          onChange={(event) => setEdited((f) => ({ ...f, q: event.target.value }))}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              applyFilter();
            }
          }}
        />
        <Select
          aria-label="会话类型"
          className="w-36"
          options={[{ value: 'ALL', label: '全部类型' }, ...typeOptions]}
          value={edited.type}
          onChange={(v) => setEdited((f) => ({ ...f, type: v ?? 'ALL' }))}
        />
        <Select
          aria-label="会话状态"
          className="w-36"
          options={[
            { value: 'ALL', label: '全部状态' },
            ...dictionaryOptions(statusDictionary, ['OPEN', 'READ_ONLY', 'CLOSED']),
          ]}
          value={edited.status}
          onChange={(v) => setEdited((f) => ({ ...f, status: v ?? 'ALL' }))}
        />
        <Select
          aria-label="指派状态"
          className="w-40"
          options={[
            { value: 'ALL', label: '全部指派状态' },
            { value: 'UNASSIGNED', label: '仅未指派' },
            ...(assignees.data ?? []).map((a) => ({ value: a.adminId, label: a.displayName })),
          ]}
          value={edited.assigneeAdminId}
          onChange={(v) => setEdited((f) => ({ ...f, assigneeAdminId: v ?? 'ALL' }))}
        />
        <label className="flex h-8 items-center gap-1 text-sm">
          <input
            type="checkbox"
            checked={edited.unreadOnly}
            onChange={(event) => setEdited((f) => ({ ...f, unreadOnly: event.target.checked }))}
          />
          仅看未读
        </label>
        <Button size="sm" variant="primary" onClick={applyFilter}>
          查询
        </Button>
        <Button size="sm" onClick={resetFilter}>
          重置
        </Button>
      </div>
      <div className="flex min-h-0 flex-1">
        <div className="flex w-80 shrink-0 flex-col border-r border-slate-200 dark:border-slate-700">
          <ConversationList
            items={shownItems}
            allCount={loaded.length + (draftItem ? 1 : 0)}
            tab={tab}
            onTab={chooseTab}
            selectedId={selectedId}
            onSelect={(c) => void select(c.id, false, c.draftId ? draft : null)}
            me={me}
            loading={list.isPending}
            refreshing={list.isFetching && !list.isPending}
            error={list.isError ? failureText(list.error, '会话队列读取失败') : null}
            hasMore={list.hasNextPage}
            loadingMore={list.isFetchingNextPage}
            onMore={() => void list.fetchNextPage()}
          />
        </div>
        {!conversation ? (
          <div className="flex flex-1 flex-col items-center justify-center gap-1 text-sm text-slate-500">
            {selectedId && detail.isPending ? (
              <p>正在读取会话详情与消息记录...</p>
            ) : selectedId && detail.isError ? (
              <>
                <p className="font-medium text-rose-600">会话详情读取失败</p>
                <p>请尝试刷新页面或重试</p>
              </>
            ) : (
              <>
                <p className="font-medium">暂无选中的会话</p>
                <p>请在左侧会话列表中选择一条会话进入客服工作台</p>
              </>
            )}
          </div>
        ) : (
          <ConversationPane
            conversation={conversation}
            capabilities={caps}
            me={me}
            snapshot={snapshot}
            actions={paneActions}
            claiming={claim.running}
            sidePanel={sidePanel}
            onSidePanel={setSidePanel}
            onClaim={() =>
              void claim.submit({ id: conversation.id, expectedVersion: conversation.version })
            }
            onTransfer={() => setDialog('transfer')}
            onClose={() => setDialog('close')}
            onOlder={() => void engine.loadOlder()}
            onScrolled={(atBottom) => engine.viewScrolled(atBottom)}
            onScrolledToEnd={() => engine.scrolledToEnd()}
            onOpenAttachment={(a) => void openAttachment(a)}
            inlineAddress={inlineAddress}
            composer={
              <Composer
                text={text}
                onText={setText}
                maxLength={caps.messageMaxLength}
                placeholder={composerPlaceholder(caps, conversation, actor, failedPending)}
                canSend={sendAllowed}
                pending={snapshot.pending}
                uploading={uploading}
                ready={ready}
                attachmentMax={caps.messageAttachmentMaxCount}
                onPick={(file) => void pick(file)}
                onRemove={(a) => void removeReady(a)}
                onSend={() => {
                  if (engine.send({ text, attachmentIds: ready.map((a) => a.documentId) })) {
                    setText('');
                    setReady([]);
                  }
                }}
                onRetry={() => engine.retry()}
                onAbandon={() => engine.abandon()}
              />
            }
          />
        )}
      </div>
      {openDialog && conversation ? (
        <ConversationActionDialog
          action={openDialog}
          conversation={conversation}
          onClose={() => setDialog(null)}
          onClosed={() => select(null, true)}
          onFailed={() =>
            void queryClient.invalidateQueries({
              queryKey: communicationKeys.conversation(conversation.id),
            })
          }
        />
      ) : null}
      {newDirect ? (
        <NewDirectConversationDialog
          allowed={canCreateDirect}
          onClose={() => setNewDirect(false)}
          onOpened={(c) => {
            setNewDirect(false);
            queryClient.setQueryData(communicationKeys.conversation(c.id), c);
            const direct = { ...DEFAULT_FILTER, type: 'DIRECT' };
            setEdited(direct);
            setApplied(direct);
            setTab('DIRECT');
            select(c.id);
          }}
        />
      ) : null}
      <CommunicationMediaPreviewDialog attachment={preview} onClose={() => setPreview(null)} />
    </div>
  );
}
