// The open conversation's messages: pages, live events and own sends merged without gaps or
// repeats, gap fills and read reports with back-off, one pending send with its retry, and a
// clean break at every switch of conversation. Plain TypeScript: the screen hands in the API,
// the timers, the random source and the window's visibility.
import type { ChatMessage, Conversation, MessagePage } from '../types';
import type { OrderDirectConversationDraft } from '../../model/conversationDraft';
import {
  advanceSequence,
  backoffDelay,
  filterLive,
  mergeMessages,
  LIVE_MESSAGE_CAP,
} from './merge';

export const FILL_NO_PROGRESS_PAGE = '消息断线补偿序号没有向前推进';
export const FILL_NO_PROGRESS = '消息补偿未能填补 sequence 缺口';
export const FILL_FAILED_NOTICE = '消息断线补偿失败，将自动重试';
export const READ_FAILED_NOTICE = '更新会话已读位置失败，将自动重试';
export const SEND_FAILED = '消息发送失败';
export const SWITCH_BLOCKED_SENDING = '消息正在发送，请等待发送完成后再切换会话';
export const SWITCH_BLOCKED_FAILED = '请先重试或放弃发送失败的消息，再切换会话';
export const BOTTOM_SLACK_PX = 80;

export interface DirectSendResult {
  conversation: Conversation;
  message: ChatMessage;
  meta: { created: boolean; reopened: boolean; duplicate: boolean };
}

export interface SendCommand {
  clientMessageId: string;
  idempotencyKey: string;
  text?: string;
  attachmentIds?: string[];
  conversationId: string;
  generation: number;
  draft?: OrderDirectConversationDraft;
}

export interface EngineApi {
  newestPage(
    conversationId: string,
    cursor: string | null,
    signal: AbortSignal,
  ): Promise<MessagePage>;
  pageAfter(conversationId: string, after: number, signal: AbortSignal): Promise<MessagePage>;
  conversation(conversationId: string, signal: AbortSignal): Promise<Conversation>;
  markRead(
    conversationId: string,
    readSequence: number,
    idempotencyKey: string,
    signal: AbortSignal,
  ): Promise<number>;
  send(command: SendCommand): Promise<ChatMessage>;
  sendDirect(
    command: SendCommand & { draft: OrderDirectConversationDraft },
  ): Promise<DirectSendResult>;
  deleteAttachment(attachmentId: string): Promise<void>;
}

export interface Scheduler {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface EngineHost {
  api: EngineApi;
  scheduler: Scheduler;
  random: () => number;
  visible: () => boolean;
  newUuid: () => string;
  /** The admin may report read positions now (read permission and a module that is not off). */
  mayReport: () => boolean;
  notify: (tone: 'error' | 'warning' | 'success', text: string) => void;
  /** A newer copy of a conversation to keep in the read cache. */
  conversationChanged: (conversation: Conversation) => void;
  /** The read position the API confirmed, for the cached conversation. */
  readConfirmed: (conversationId: string, readSequence: number) => void;
  /** 403 or 404: the conversation is gone for this admin. */
  removed: (conversationId: string) => void;
  /** Queue summary, list and the open conversation read again. */
  refreshLists: (conversationId: string | null) => void;
  /** A draft's first message created the conversation; the screen selects it. */
  draftSent: (result: DirectSendResult) => void;
}

export type PendingStatus = 'SENDING' | 'FAILED';
export interface PendingSend {
  command: SendCommand;
  status: PendingStatus;
  error: string | null;
}

export interface EngineSnapshot {
  conversationId: string | null;
  generation: number;
  messages: readonly ChatMessage[];
  loading: boolean;
  loadError: string | null;
  hasOlder: boolean;
  loadingOlder: boolean;
  synchronised: number;
  pending: PendingSend | null;
  /** The view should move to the newest message once. */
  scrollToEnd: boolean;
}

interface Task {
  controller: AbortController;
}

function statusOf(error: unknown): number {
  return typeof error === 'object' && error !== null && 'status' in error
    ? Number((error as { status: unknown }).status)
    : 0;
}

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message.trim() ? error.message : fallback;
}

function isGone(error: unknown): boolean {
  const status = statusOf(error);
  return status === 403 || status === 404;
}

function isAbort(error: unknown): boolean {
  return (
    (error instanceof DOMException && error.name === 'AbortError') ||
    (typeof error === 'object' &&
      error !== null &&
      (error as { code?: unknown }).code === 'REQUEST_ABORTED')
  );
}

export class ConversationSyncEngine {
  private conversationId: string | null = null;
  private draft: OrderDirectConversationDraft | null = null;
  private generation = 0;
  private alive = true;
  private loaded: ChatMessage[] = [];
  private live: ChatMessage[] = [];
  private shown: ChatMessage[] = [];
  private baselineKnown = false;
  private synchronised = 0;
  private latestKnown = 0;
  private fillNeeded = false;
  private fill: Task | null = null;
  private fillTimer: unknown = null;
  private fillFailures = 0;
  private readTarget = 0;
  private readReported = 0;
  private readTask: Task | null = null;
  private readTimer: unknown = null;
  private readFailures = 0;
  private atBottom = true;
  private olderCursor: string | null = null;
  private hasOlder = false;
  private loading = false;
  private loadingOlder = false;
  private loadError: string | null = null;
  private loadTask: Task | null = null;
  private pending: PendingSend | null = null;
  private scrollToEnd = false;
  private readonly listeners = new Set<() => void>();
  private snapshot: EngineSnapshot;

  constructor(private readonly host: EngineHost) {
    this.snapshot = this.buildSnapshot();
  }

  // --- observation ---------------------------------------------------------------------------

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getSnapshot = (): EngineSnapshot => this.snapshot;

  private buildSnapshot(): EngineSnapshot {
    return {
      conversationId: this.conversationId,
      generation: this.generation,
      messages: this.shown,
      loading: this.loading,
      loadError: this.loadError,
      hasOlder: this.hasOlder,
      loadingOlder: this.loadingOlder,
      synchronised: this.synchronised,
      pending: this.pending,
      scrollToEnd: this.scrollToEnd,
    };
  }

  private changed() {
    this.snapshot = this.buildSnapshot();
    for (const listener of this.listeners) listener();
  }

  private current(conversationId: string | null, generation: number): boolean {
    return this.alive && this.conversationId === conversationId && this.generation === generation;
  }

  // --- switching -----------------------------------------------------------------------------

  /** The warning that blocks a switch, or null when the switch may happen. */
  switchBlocker(): string | null {
    if (!this.pending) return null;
    return this.pending.status === 'SENDING' ? SWITCH_BLOCKED_SENDING : SWITCH_BLOCKED_FAILED;
  }

  /**
   * Opens `conversationId` (or a local draft under its draft id). Returns false when a pending
   * send blocks it (the warning is shown) unless forced.
   */
  open(
    conversationId: string | null,
    options: { force?: boolean; draft?: OrderDirectConversationDraft | null } = {},
  ): boolean {
    if (conversationId === this.conversationId && !options.force) return true;
    if (!options.force) {
      const blocker = this.switchBlocker();
      if (blocker) {
        this.host.notify('warning', blocker);
        return false;
      }
    }
    this.reset();
    this.conversationId = conversationId;
    this.draft = options.draft ?? null;
    if (conversationId && !this.draft) void this.loadNewest();
    else this.changed();
    return true;
  }

  private reset() {
    if (this.pending?.status === 'FAILED')
      this.deleteAttachments(this.pending.command.attachmentIds);
    this.loaded = [];
    this.live = [];
    this.shown = [];
    this.pending = null;
    this.generation += 1;
    this.fill?.controller.abort();
    this.fill = null;
    this.readTask?.controller.abort();
    this.readTask = null;
    this.loadTask?.controller.abort();
    this.loadTask = null;
    this.synchronised = 0;
    this.latestKnown = 0;
    this.baselineKnown = false;
    this.fillNeeded = false;
    this.readTarget = 0;
    this.readReported = 0;
    this.fillFailures = 0;
    this.readFailures = 0;
    this.cancelTimers();
    this.olderCursor = null;
    this.hasOlder = false;
    this.loading = false;
    this.loadingOlder = false;
    this.loadError = null;
    this.scrollToEnd = true;
    this.atBottom = true;
  }

  private cancelTimers() {
    if (this.fillTimer !== null) this.host.scheduler.clearTimeout(this.fillTimer);
    if (this.readTimer !== null) this.host.scheduler.clearTimeout(this.readTimer);
    this.fillTimer = null;
    this.readTimer = null;
  }

  /** Leaving the screen: everything stops, unsent uploads of a failed send are deleted. */
  dispose() {
    if (this.pending?.status === 'FAILED')
      this.deleteAttachments(this.pending.command.attachmentIds);
    this.pending = null;
    this.fill?.controller.abort();
    this.readTask?.controller.abort();
    this.loadTask?.controller.abort();
    this.cancelTimers();
    this.alive = false;
    this.listeners.clear();
  }

  private deleteAttachments(ids: readonly string[] | undefined) {
    for (const id of ids ?? []) {
      this.host.api.deleteAttachment(id).catch(() => undefined);
    }
  }

  // --- loading -------------------------------------------------------------------------------

  private recompute() {
    const { messages } = mergeMessages(this.loaded, this.live, false);
    this.shown = messages;
  }

  private takeInPage(page: MessagePage, older: boolean) {
    const merged = mergeMessages(this.loaded, page.items, false);
    this.loaded = merged.messages;
    if (!older) {
      if (!this.baselineKnown) {
        this.baselineKnown = true;
        this.synchronised = page.latestSequence;
      } else {
        this.synchronised = advanceSequence(
          this.synchronised,
          mergeMessages(this.loaded, this.live, false).messages,
        );
        if (page.latestSequence > this.synchronised) this.fillNeeded = true;
      }
      this.latestKnown = Math.max(this.latestKnown, page.latestSequence);
    }
    const loadedById = new Map(this.loaded.map((m) => [m.id, m.sequence]));
    const loadedBySequence = new Map(this.loaded.map((m) => [m.sequence, m.id]));
    const clashes = this.live.some(
      (m) =>
        (loadedById.get(m.id) ?? m.sequence) !== m.sequence ||
        (loadedBySequence.get(m.sequence) ?? m.id) !== m.id,
    );
    this.filterLiveAgainstLoaded();
    if (clashes) this.fillNeeded = true;
    this.recompute();
    if (this.fillNeeded) void this.runFill(false);
  }

  private filterLiveAgainstLoaded() {
    const { live, overflow } = filterLive(this.live, this.loaded);
    this.live = live;
    if (overflow.length > 0) {
      // The cap must not open a hole: what it would drop becomes part of the loaded list.
      this.loaded = mergeMessages(this.loaded, overflow, false).messages;
    }
  }

  private async loadNewest() {
    const conversationId = this.conversationId;
    const generation = this.generation;
    if (!conversationId) return;
    this.loadTask?.controller.abort();
    const task: Task = { controller: new AbortController() };
    this.loadTask = task;
    this.loading = true;
    this.loadError = null;
    this.changed();
    try {
      const page = await this.host.api.newestPage(conversationId, null, task.controller.signal);
      if (!this.current(conversationId, generation)) return;
      this.olderCursor = page.nextCursor;
      this.hasOlder = page.hasMore && page.nextCursor !== null;
      this.loading = false;
      this.takeInPage(page, false);
      this.scrollToEnd = true;
      this.changed();
    } catch (error) {
      if (!this.current(conversationId, generation) || isAbort(error)) return;
      this.loading = false;
      if (isGone(error)) {
        this.host.removed(conversationId);
        return;
      }
      this.loadError = messageOf(error, '网络异常');
      this.changed();
    } finally {
      if (this.loadTask === task) this.loadTask = null;
    }
  }

  /** Reads the first page again (a refresh). */
  reload(): Promise<void> {
    return this.loadNewest();
  }

  async loadOlder(): Promise<void> {
    const conversationId = this.conversationId;
    const generation = this.generation;
    if (!conversationId || !this.olderCursor || this.loadingOlder) return;
    this.loadingOlder = true;
    this.changed();
    const controller = new AbortController();
    try {
      const page = await this.host.api.newestPage(
        conversationId,
        this.olderCursor,
        controller.signal,
      );
      if (!this.current(conversationId, generation)) return;
      this.olderCursor = page.nextCursor;
      this.hasOlder = page.hasMore && page.nextCursor !== null;
      this.loadingOlder = false;
      this.takeInPage(page, true);
      this.changed();
    } catch (error) {
      if (!this.current(conversationId, generation)) return;
      this.loadingOlder = false;
      if (isGone(error)) {
        this.host.removed(conversationId);
        return;
      }
      this.host.notify('error', messageOf(error, '消息读取失败'));
      this.changed();
    }
  }

  // --- taking in -----------------------------------------------------------------------------

  /** Adds messages that arrived live, by a fill or by a send; true when a conflict occurred. */
  private takeIn(
    messages: readonly ChatMessage[],
    scrollToEnd: boolean,
    replace: boolean,
  ): boolean {
    if (scrollToEnd || (this.atBottom && this.host.visible())) this.scrollToEnd = true;
    const withLive = mergeMessages(this.live, messages, replace);
    const withLoaded = mergeMessages(this.loaded, withLive.messages, false);
    let conflict = withLive.conflict || withLoaded.conflict;
    this.live = withLive.messages;
    if (withLoaded.conflict) {
      const loadedIds = new Map(this.loaded.map((m) => [m.id, m.sequence]));
      const loadedSequences = new Map(this.loaded.map((m) => [m.sequence, m.id]));
      this.live = this.live.filter(
        (m) =>
          (loadedIds.get(m.id) ?? m.sequence) === m.sequence &&
          (loadedSequences.get(m.sequence) ?? m.id) === m.id,
      );
      conflict = true;
    }
    this.filterLiveAgainstLoaded();
    this.recompute();
    this.synchronised = advanceSequence(this.synchronised, this.shown);
    return conflict;
  }

  // --- live events ---------------------------------------------------------------------------

  messageCreated(conversationId: string, message: ChatMessage) {
    if (conversationId !== this.conversationId || this.draft) return;
    const baselineBefore = this.baselineKnown;
    const before = this.synchronised;
    const conflict = this.takeIn([message], false, false);
    this.latestKnown = Math.max(this.latestKnown, message.sequence);
    if (this.pending && this.pending.command.clientMessageId === message.clientMessageId) {
      this.pending = null;
    }
    if (!baselineBefore || conflict || message.sequence > before + 1) {
      this.fillNeeded = true;
      void this.runFill(false);
    }
    this.changed();
    this.recomputeReadTarget();
  }

  conversationUpdated(conversation: Pick<Conversation, 'id' | 'latestSequence'>) {
    if (conversation.id !== this.conversationId || this.draft) return;
    this.latestKnown = Math.max(this.latestKnown, conversation.latestSequence);
    if (!this.baselineKnown || conversation.latestSequence > this.synchronised) {
      this.fillNeeded = true;
      void this.runFill(false);
    }
  }

  /** A reconcile signal of the realtime channel. */
  reconcile(reason: string, scopeConversationId?: string) {
    if (scopeConversationId !== undefined && scopeConversationId !== this.conversationId) return;
    if (reason === 'SYNC_REQUIRED') {
      this.fillNeeded = false;
      this.fill?.controller.abort();
      this.fill = null;
      this.readTask?.controller.abort();
      this.readTask = null;
      return;
    }
    if (reason === 'MODULE_DISABLED') return;
    if (this.conversationId && !this.draft) void this.runFill(false);
  }

  // --- gap fill ------------------------------------------------------------------------------

  /** Fills the gap between S and the newest message; `force` skips a pending retry's wait. */
  async runFill(force: boolean): Promise<void> {
    const conversationId = this.conversationId;
    const generation = this.generation;
    if (!conversationId || this.draft) return;
    if (!this.baselineKnown || this.fill) {
      this.fillNeeded = true;
      return;
    }
    if (this.fillTimer !== null) {
      if (!force) {
        this.fillNeeded = true;
        return;
      }
      this.host.scheduler.clearTimeout(this.fillTimer);
      this.fillTimer = null;
    }
    const task: Task = { controller: new AbortController() };
    this.fill = task;
    const stillHere = () => this.current(conversationId, generation) && this.fill === task;
    try {
      do {
        this.fillNeeded = false;
        const s0 = this.synchronised;
        const [messages, conversation] = await Promise.all([
          this.readAfter(conversationId, s0, task.controller.signal),
          this.host.api.conversation(conversationId, task.controller.signal),
        ]);
        if (!stillHere() || task.controller.signal.aborted) return;
        this.takeIn(messages, false, true);
        this.host.conversationChanged(conversation);
        this.latestKnown = Math.max(this.latestKnown, conversation.latestSequence);
        if (conversation.latestSequence > this.synchronised) this.fillNeeded = true;
        if (this.fillNeeded && this.synchronised <= s0) throw new Error(FILL_NO_PROGRESS);
        this.changed();
      } while (this.fillNeeded);
      this.fillFailures = 0;
      this.fill = null;
      this.host.refreshLists(conversationId);
      this.recomputeReadTarget();
    } catch (error) {
      if (this.fill === task) this.fill = null;
      if (!this.current(conversationId, generation) || task.controller.signal.aborted) return;
      if (isGone(error)) {
        this.host.removed(conversationId);
        return;
      }
      if (this.fillFailures === 0) this.host.notify('error', FILL_FAILED_NOTICE);
      if (this.fillTimer === null) {
        const delay = backoffDelay(this.fillFailures, this.host.random());
        this.fillFailures += 1;
        this.fillTimer = this.host.scheduler.setTimeout(() => {
          this.fillTimer = null;
          if (this.current(conversationId, generation)) void this.runFill(false);
        }, delay);
      }
      this.changed();
      return;
    }
    if (this.fillNeeded && this.fillTimer === null) void this.runFill(false);
  }

  private async readAfter(conversationId: string, after: number, signal: AbortSignal) {
    const out: ChatMessage[] = [];
    let cursor = after;
    for (;;) {
      const page = await this.host.api.pageAfter(conversationId, cursor, signal);
      out.push(...page.items);
      if (!page.hasMore) return out;
      const last = page.items.at(-1)?.sequence ?? cursor;
      if (last <= cursor) throw new Error(FILL_NO_PROGRESS_PAGE);
      cursor = last;
    }
  }

  // --- reading -------------------------------------------------------------------------------

  /** The view reports whether it sits at the bottom (within 80 px). */
  viewScrolled(atBottom: boolean) {
    this.atBottom = atBottom;
    this.recomputeReadTarget();
  }

  /** The view moved to the newest message; the mark is used up. */
  scrolledToEnd() {
    this.scrollToEnd = false;
    this.atBottom = true;
    this.snapshot = this.buildSnapshot();
    this.recomputeReadTarget();
  }

  /** Window focus or visibility changed. */
  windowActivated() {
    this.recomputeReadTarget();
  }

  /** The conversation was read: the API's read position is known to be at least this. */
  conversationRead(readSequence: number) {
    this.readReported = Math.max(this.readReported, readSequence);
    this.recomputeReadTarget();
  }

  private recomputeReadTarget() {
    if (!this.conversationId || this.draft) return;
    if (this.host.visible() && this.atBottom) {
      const last = this.shown.at(-1)?.sequence ?? 0;
      this.readTarget = Math.max(this.readTarget, Math.min(last, this.synchronised));
    }
    void this.report();
  }

  private async report(): Promise<void> {
    const conversationId = this.conversationId;
    const generation = this.generation;
    if (
      !conversationId ||
      this.draft ||
      !this.host.visible() ||
      this.readTask ||
      this.readTimer !== null ||
      !this.host.mayReport() ||
      this.readTarget <= this.readReported
    ) {
      return;
    }
    const task: Task = { controller: new AbortController() };
    this.readTask = task;
    const target = this.readTarget;
    try {
      const confirmed = await this.host.api.markRead(
        conversationId,
        target,
        this.host.newUuid(),
        task.controller.signal,
      );
      if (!this.current(conversationId, generation) || this.readTask !== task) return;
      this.readTask = null;
      this.readReported = Math.max(this.readReported, confirmed);
      this.readFailures = 0;
      this.host.readConfirmed(conversationId, this.readReported);
      this.host.refreshLists(null);
    } catch (error) {
      if (this.readTask === task) this.readTask = null;
      if (!this.current(conversationId, generation) || task.controller.signal.aborted) return;
      if (isGone(error)) {
        this.host.removed(conversationId);
        return;
      }
      if (this.readFailures === 0) this.host.notify('error', READ_FAILED_NOTICE);
      const delay = backoffDelay(this.readFailures, this.host.random());
      this.readFailures += 1;
      this.readTimer = this.host.scheduler.setTimeout(() => {
        this.readTimer = null;
        if (this.current(conversationId, generation)) void this.report();
      }, delay);
      return;
    }
    if (this.readTarget > this.readReported) void this.report();
  }

  // --- sending -------------------------------------------------------------------------------

  /** Sends text and ready attachments; false when nothing was sent. */
  send(input: { text: string; attachmentIds: readonly string[] }): boolean {
    const conversationId = this.conversationId;
    if (!conversationId || this.pending) return false;
    const text = input.text.trim();
    if (!text && input.attachmentIds.length === 0) return false;
    const command: SendCommand = {
      clientMessageId: `admin:${this.host.newUuid()}`,
      idempotencyKey: this.host.newUuid(),
      conversationId,
      generation: this.generation,
      ...(text ? { text } : {}),
      ...(input.attachmentIds.length > 0 ? { attachmentIds: [...input.attachmentIds] } : {}),
      ...(this.draft ? { draft: this.draft } : {}),
    };
    this.scrollToEnd = true;
    void this.dispatch(command);
    return true;
  }

  /** "原请求重试": the failed command again, same identity. */
  retry() {
    if (this.pending?.status !== 'FAILED') return;
    void this.dispatch(this.pending.command);
  }

  /** "放弃": drops the failed command and deletes its attachments. */
  abandon() {
    if (this.pending?.status !== 'FAILED') return;
    this.deleteAttachments(this.pending.command.attachmentIds);
    this.pending = null;
    this.changed();
  }

  /** Sending stopped being allowed: a failed message goes, with its attachments. */
  sendingForbidden() {
    if (this.pending?.status === 'FAILED') this.abandon();
  }

  private async dispatch(command: SendCommand) {
    this.pending = { command, status: 'SENDING', error: null };
    this.changed();
    try {
      if (command.draft) {
        const result = await this.host.api.sendDirect({ ...command, draft: command.draft });
        this.host.conversationChanged(result.conversation);
        if (!this.current(command.conversationId, command.generation)) return;
        this.pending = null;
        this.host.draftSent(result);
        // The screen selected the new conversation: a new generation whose baseline is known.
        this.reset();
        this.conversationId = result.conversation.id;
        this.baselineKnown = true;
        this.synchronised = result.message.sequence;
        this.latestKnown = result.message.sequence;
        this.takeIn([result.message], true, true);
        this.readReported = Math.max(this.readReported, result.message.sequence);
        this.changed();
        // A reopened conversation has a history before this message.
        if (result.message.sequence > 1) void this.loadNewest();
        return;
      }
      const message = await this.host.api.send(command);
      if (this.current(command.conversationId, command.generation)) {
        this.takeIn([message], true, true);
        this.latestKnown = Math.max(this.latestKnown, message.sequence);
        this.readReported = Math.max(this.readReported, message.sequence);
        if (this.pending?.command.clientMessageId === command.clientMessageId) this.pending = null;
        this.changed();
      }
      this.host.refreshLists(command.conversationId);
    } catch (error) {
      if (!this.current(command.conversationId, command.generation)) {
        this.deleteAttachments(command.attachmentIds);
        return;
      }
      if (this.pending?.command !== command) return;
      const text = messageOf(error, SEND_FAILED);
      this.pending = { command, status: 'FAILED', error: text };
      this.host.notify('error', `${text}；可使用原幂等标识重试`);
      this.changed();
    }
  }

  /** For tests and the view: how many live messages are held apart from the pages. */
  liveCount(): number {
    return this.live.length;
  }
}

export { LIVE_MESSAGE_CAP };
