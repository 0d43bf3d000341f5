import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage, Conversation, MessagePage } from '../types';
import {
  ConversationSyncEngine,
  FILL_FAILED_NOTICE,
  FILL_NO_PROGRESS,
  type EngineApi,
  type EngineHost,
  type SendCommand,
} from './engine';
import { advanceSequence, backoffDelay, filterLive, mergeMessages } from './merge';

const CONVERSATION = 'cv-1';

function msg(sequence: number, id = `m${sequence}`, conversationId = CONVERSATION): ChatMessage {
  return {
    id,
    conversationId,
    sequence,
    clientMessageId: `owner:${id}`,
    senderType: 'OWNER',
    senderId: 'o1',
    senderNameSnapshot: '老板',
    senderAvatarUrl: null,
    text: `第${sequence}条`,
    attachments: [],
    createdAt: '2026-12-16T10:00:00Z',
  };
}

function page(items: ChatMessage[], latest: number, hasMore = false): MessagePage {
  return { items, latestSequence: latest, hasMore, nextCursor: hasMore ? 'older' : null };
}

function conv(latestSequence: number): Conversation {
  return {
    id: CONVERSATION,
    type: 'ORDER',
    status: 'OPEN',
    orderNo: null,
    assigneeAdminId: null,
    assigneeAdminName: null,
    latestSequence,
    updatedAt: '2026-12-16T10:00:00Z',
    version: 1,
  };
}

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const sequences = (engine: ConversationSyncEngine) =>
  engine.getSnapshot().messages.map((m) => m.sequence);

interface Harness {
  engine: ConversationSyncEngine;
  api: { [K in keyof EngineApi]: ReturnType<typeof vi.fn> };
  notices: string[];
  removed: string[];
  visible: { value: boolean };
}

function harness(): Harness {
  const api = {
    newestPage: vi.fn(),
    pageAfter: vi.fn(),
    conversation: vi.fn(),
    markRead: vi.fn(async (_id: string, sequence: number) => sequence),
    send: vi.fn(),
    sendDirect: vi.fn(),
    deleteAttachment: vi.fn(async () => undefined),
  };
  const notices: string[] = [];
  const removed: string[] = [];
  const visible = { value: true };
  let uuid = 0;
  const host: EngineHost = {
    api: api as unknown as EngineApi,
    scheduler: {
      setTimeout: (run, ms) => setTimeout(run, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    random: () => 0,
    visible: () => visible.value,
    newUuid: () => `uuid-${++uuid}`,
    mayReport: () => true,
    notify: (_tone, text) => notices.push(text),
    conversationChanged: () => undefined,
    readConfirmed: () => undefined,
    removed: (id) => removed.push(id),
    refreshLists: () => undefined,
    draftSent: () => undefined,
  };
  return { engine: new ConversationSyncEngine(host), api, notices, removed, visible };
}

async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('merge rules', () => {
  it('keeps the held copy on conflict unless the incoming one replaces it', () => {
    const held = [msg(1), msg(2)];
    const clash = [msg(3, 'm2'), msg(2, 'other')];
    expect(mergeMessages(held, clash, false)).toEqual({ messages: held, conflict: true });
    const replaced = mergeMessages(held, clash, true);
    expect(replaced.conflict).toBe(true);
    expect(replaced.messages.map((m) => [m.id, m.sequence])).toEqual([
      ['m1', 1],
      ['other', 2],
      ['m2', 3],
    ]);
  });

  it('advances S only over an unbroken run', () => {
    expect(advanceSequence(4, [msg(5), msg(7)])).toBe(5);
    expect(advanceSequence(4, [msg(5), msg(6), msg(7)])).toBe(7);
  });

  it('moves what the live cap would drop into the loaded list instead of losing it', () => {
    const live = Array.from({ length: 600 }, (_, i) => msg(i + 1));
    const { live: kept, overflow } = filterLive(live, []);
    expect(kept).toHaveLength(500);
    expect(overflow.map((m) => m.sequence)).toEqual(Array.from({ length: 100 }, (_, i) => i + 1));
  });

  it.each([
    [0, 0, 1000],
    [0, 0.999, 1249],
    [2, 0, 4000],
    [4, 0.5, 15000],
    [9, 0.999, 15000],
  ])('back-off %i at r = %f waits %i ms', (attempt, r, expected) => {
    expect(backoffDelay(attempt, r)).toBe(expected);
  });
});

describe('conversation sync engine', () => {
  async function openAt(h: Harness, latest: number) {
    h.api.newestPage.mockResolvedValueOnce(
      page(
        Array.from({ length: latest }, (_, i) => msg(i + 1)),
        latest,
      ),
    );
    h.engine.open(CONVERSATION);
    await settle();
  }

  it('5, 7, 6 after S = 4: the fill that 7 starts ends without a gap once 6 arrives', async () => {
    const h = harness();
    await openAt(h, 4);
    h.engine.messageCreated(CONVERSATION, msg(5));
    expect(h.engine.getSnapshot().synchronised).toBe(5);
    const after = deferred<MessagePage>();
    h.api.pageAfter.mockReturnValueOnce(after.promise);
    h.api.conversation.mockResolvedValue(conv(7));
    h.engine.messageCreated(CONVERSATION, msg(7));
    expect(h.engine.getSnapshot().synchronised).toBe(5);
    expect(h.api.pageAfter).toHaveBeenCalledWith(CONVERSATION, 5, expect.anything());
    h.engine.messageCreated(CONVERSATION, msg(6));
    expect(h.engine.getSnapshot().synchronised).toBe(7);
    after.resolve(page([msg(6), msg(7)], 7));
    await settle();
    expect(sequences(h.engine)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(h.api.pageAfter).toHaveBeenCalledTimes(1);
    expect(h.notices).toEqual([]);
  });

  it('shows a message delivered twice once', async () => {
    const h = harness();
    await openAt(h, 2);
    h.engine.messageCreated(CONVERSATION, msg(3));
    h.engine.messageCreated(CONVERSATION, msg(3));
    expect(sequences(h.engine)).toEqual([1, 2, 3]);
  });

  it('drops a live message that the next page returns under another sequence', async () => {
    const h = harness();
    await openAt(h, 2);
    h.api.pageAfter.mockResolvedValue(page([], 2));
    h.api.conversation.mockResolvedValue(conv(2));
    // A live copy claiming sequence 9 for an id the page has at 3.
    h.engine.messageCreated(CONVERSATION, msg(9, 'x'));
    h.api.newestPage.mockResolvedValueOnce(page([msg(1), msg(2), msg(3, 'x')], 3));
    await h.engine.reload();
    await settle();
    expect(h.engine.getSnapshot().messages.map((m) => [m.id, m.sequence])).toEqual([
      ['m1', 1],
      ['m2', 2],
      ['x', 3],
    ]);
  });

  it('keeps one identity when a send fails twice and then succeeds on the retry', async () => {
    const h = harness();
    await openAt(h, 1);
    h.api.send
      .mockRejectedValueOnce(Object.assign(new Error('网络连接异常'), { status: 0 }))
      .mockRejectedValueOnce(Object.assign(new Error('网络连接异常'), { status: 0 }))
      .mockImplementationOnce(async (c: SendCommand) => ({
        ...msg(2, 'sent'),
        clientMessageId: c.clientMessageId,
      }));
    h.engine.send({ text: ' 您好 ', attachmentIds: [] });
    await settle();
    expect(h.engine.getSnapshot().pending?.status).toBe('FAILED');
    expect(h.notices.at(-1)).toBe('网络连接异常；可使用原幂等标识重试');
    h.engine.retry();
    await settle();
    h.engine.retry();
    await settle();
    const commands = h.api.send.mock.calls.map(([c]) => c as SendCommand);
    expect(commands).toHaveLength(3);
    expect(new Set(commands.map((c) => c.idempotencyKey)).size).toBe(1);
    expect(new Set(commands.map((c) => c.clientMessageId)).size).toBe(1);
    expect(commands[0]?.text).toBe('您好');
    expect(h.engine.getSnapshot().pending).toBeNull();
    expect(sequences(h.engine)).toEqual([1, 2]);
  });

  it('reports reads only at the bottom, and never past S', async () => {
    const h = harness();
    await openAt(h, 3);
    h.engine.scrolledToEnd();
    await settle();
    expect(h.api.markRead).toHaveBeenLastCalledWith(
      CONVERSATION,
      3,
      expect.any(String),
      expect.anything(),
    );
    h.engine.viewScrolled(false);
    h.api.pageAfter.mockReturnValue(new Promise(() => undefined));
    h.api.conversation.mockReturnValue(new Promise(() => undefined));
    h.engine.messageCreated(CONVERSATION, msg(4));
    h.engine.messageCreated(CONVERSATION, msg(6));
    await settle();
    expect(h.api.markRead).toHaveBeenCalledTimes(1);
    h.engine.viewScrolled(true);
    await settle();
    expect(h.api.markRead).toHaveBeenCalledTimes(2);
    expect(h.api.markRead).toHaveBeenLastCalledWith(
      CONVERSATION,
      4,
      expect.any(String),
      expect.anything(),
    );
  });

  it('ignores a fill of the conversation it left and fires no retry for it', async () => {
    const h = harness();
    await openAt(h, 1);
    const after = deferred<MessagePage>();
    h.api.pageAfter.mockReturnValueOnce(after.promise);
    h.api.conversation.mockResolvedValue(conv(3));
    h.engine.messageCreated(CONVERSATION, msg(3));
    h.api.newestPage.mockResolvedValueOnce(page([msg(1, 'n1', 'cv-2')], 1));
    h.engine.open('cv-2');
    after.reject(new Error('网络异常'));
    await settle();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.notices).toEqual([]);
    expect(h.api.pageAfter).toHaveBeenCalledTimes(1);
    expect(h.engine.getSnapshot().messages.map((m) => m.id)).toEqual(['n1']);
  });

  it('counts a fill without progress as a failure and retries it after the back-off', async () => {
    const h = harness();
    await openAt(h, 1);
    h.api.pageAfter.mockResolvedValue(page([], 3));
    h.api.conversation.mockResolvedValue(conv(3));
    h.engine.conversationUpdated({ id: CONVERSATION, latestSequence: 3 });
    await settle();
    expect(h.notices).toEqual([FILL_FAILED_NOTICE]);
    expect(h.api.pageAfter).toHaveBeenCalledTimes(1);
    h.api.pageAfter.mockResolvedValue(page([msg(2), msg(3)], 3));
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(h.api.pageAfter).toHaveBeenCalledTimes(2);
    expect(sequences(h.engine)).toEqual([1, 2, 3]);
    expect(h.notices).toEqual([FILL_FAILED_NOTICE]);
    expect(FILL_NO_PROGRESS).toBe('消息补偿未能填补 sequence 缺口');
  });

  it('SYNC_REQUIRED aborts the running fill', async () => {
    const h = harness();
    await openAt(h, 1);
    let signal: AbortSignal | undefined;
    h.api.pageAfter.mockImplementationOnce((_id: string, _after: number, s: AbortSignal) => {
      signal = s;
      return new Promise(() => undefined);
    });
    h.api.conversation.mockReturnValue(new Promise(() => undefined));
    h.engine.messageCreated(CONVERSATION, msg(3));
    expect(signal?.aborted).toBe(false);
    h.engine.reconcile('SYNC_REQUIRED');
    expect(signal?.aborted).toBe(true);
  });

  it('keeps every message with 600 live ones and a page load after them', async () => {
    const h = harness();
    await openAt(h, 1);
    for (let s = 2; s <= 601; s++) h.engine.messageCreated(CONVERSATION, msg(s));
    h.api.newestPage.mockResolvedValueOnce(page([msg(1)], 601));
    await h.engine.reload();
    await settle();
    expect(sequences(h.engine)).toEqual(Array.from({ length: 601 }, (_, i) => i + 1));
    expect(h.engine.liveCount()).toBeLessThanOrEqual(500);
  });

  it('blocks a switch while a message is pending', async () => {
    const h = harness();
    await openAt(h, 1);
    h.api.send.mockReturnValue(new Promise(() => undefined));
    h.engine.send({ text: '在吗', attachmentIds: [] });
    expect(h.engine.open('cv-2')).toBe(false);
    expect(h.notices).toEqual(['消息正在发送，请等待发送完成后再切换会话']);
    expect(h.engine.getSnapshot().conversationId).toBe(CONVERSATION);
  });

  it('a removed conversation (404 on its messages) is reported', async () => {
    const h = harness();
    h.api.newestPage.mockRejectedValueOnce(Object.assign(new Error('会话不存在'), { status: 404 }));
    h.engine.open(CONVERSATION);
    await settle();
    expect(h.removed).toEqual([CONVERSATION]);
  });
});
