import { QueryClient } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installCacheHandoff,
  patchWithMessage,
  patchWithProjection,
  patchWithRead,
} from './cacheHandoff';
import { RealtimeLifecycle, type LifecycleAccess } from './lifecycle';
import { communicationKeys, notificationKeys } from './queryKeys';
import { chatMessage, conversation, frame } from './testing/frames';
import { createHarness } from './testing/harness';
import type { ChatMessage, ConversationProjection, ReadUpdate } from './events';

const scheduler = {
  setTimeout: (callback: () => void, ms: number) => setTimeout(callback, ms),
  clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const ALL = { communication: true, inbox: true, announcements: true };
const signedIn = (over: Partial<LifecycleAccess> = {}): LifecycleAccess => ({
  userId: '7',
  permissionStatus: 'ready',
  permissions: ALL,
  ...over,
});

function lifecycleHarness(modes: unknown[] = []) {
  const h = createHarness();
  let local = 0;
  const readCapabilities = vi.fn(() => {
    const next = modes.length > 0 ? modes.shift() : { mode: 'ACTIVE' };
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
  });
  const reloadPermissions = vi.fn();
  const lifecycle = new RealtimeLifecycle({
    manager: h.manager,
    readCapabilities,
    reloadPermissions,
    scheduler,
    localNow: () => local,
  });
  return {
    ...h,
    lifecycle,
    readCapabilities,
    reloadPermissions,
    advanceLocal: (ms: number) => (local += ms),
  };
}

describe('main window lifecycle', () => {
  it('starts the channel as "ADMIN:" + user id once the capabilities are known', async () => {
    const h = lifecycleHarness();
    h.lifecycle.update(signedIn());
    expect(h.status()).toBe('IDLE');
    await vi.advanceTimersByTimeAsync(0);
    expect(h.manager.getSnapshot().identityKey).toBe('ADMIN:7');
    expect(h.status()).toBe('CONNECTING');
    expect(h.lifecycle.getCapabilities()).toEqual({ mode: 'ACTIVE', failed: false, error: null });
  });

  it('reads capabilities every 60 s, every 30 s while disabled', async () => {
    const h = lifecycleHarness([{ mode: 'DISABLED' }, { mode: 'DISABLED' }, { mode: 'ACTIVE' }]);
    h.lifecycle.update(signedIn());
    await vi.advanceTimersByTimeAsync(0);
    expect(h.status()).toBe('DISABLED');
    await vi.advanceTimersByTimeAsync(30000);
    expect(h.readCapabilities).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(30000);
    expect(h.readCapabilities).toHaveBeenCalledTimes(3);
    expect(h.status()).toBe('CONNECTING');
    await vi.advanceTimersByTimeAsync(59999);
    expect(h.readCapabilities).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.readCapabilities).toHaveBeenCalledTimes(4);
  });

  it.each<[string, Partial<LifecycleAccess>]>([
    ['signing out', { userId: null }],
    ['losing communication-center.read', { permissions: { ...ALL, communication: false } }],
    ['a failed permission load', { permissionStatus: 'error' }],
  ])('stops the channel and the reads on %s', async (_name, change) => {
    const h = lifecycleHarness();
    h.lifecycle.update(signedIn());
    await h.connect();
    h.lifecycle.update(signedIn(change));
    expect(h.status()).toBe('IDLE');
    expect(h.lastSocket().closed).toBe(true);
    await vi.advanceTimersByTimeAsync(120000);
    expect(h.readCapabilities).toHaveBeenCalledTimes(1);
  });

  it('reports a failed capabilities read and tries again on request', async () => {
    const h = lifecycleHarness([new Error('服务暂时不可用，请稍后重试')]);
    h.lifecycle.update(signedIn());
    await vi.advanceTimersByTimeAsync(0);
    expect(h.lifecycle.getCapabilities()).toEqual({
      mode: null,
      failed: true,
      error: '服务暂时不可用，请稍后重试',
    });
    expect(h.status()).toBe('IDLE');
    h.lifecycle.retryCapabilities();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.lifecycle.getCapabilities().failed).toBe(false);
    expect(h.status()).toBe('CONNECTING');
  });

  it('coming to the front reloads permissions and re-reads, at most every 500 ms', async () => {
    const h = lifecycleHarness();
    h.lifecycle.update(signedIn());
    await vi.advanceTimersByTimeAsync(0);
    h.lifecycle.foreground();
    h.advanceLocal(499);
    h.lifecycle.foreground();
    expect(h.reloadPermissions).toHaveBeenCalledTimes(1);
    expect(h.readCapabilities).toHaveBeenCalledTimes(2);
    expect(h.reconciles.at(-1)).toEqual(['FOREGROUND', undefined]);
    h.advanceLocal(1);
    h.lifecycle.foreground();
    expect(h.reloadPermissions).toHaveBeenCalledTimes(2);
  });
});

describe('cache hand-over', () => {
  const cached = {
    id: 'conv-1',
    version: 3,
    latestSequence: 5,
    updatedAt: '2026-12-14T07:00:00Z',
    participantReadStates: [{ participantType: 'OWNER', participantId: 'o1', readSequence: 3 }],
  };

  it.each<[string, unknown, unknown]>([
    [
      'a newer version replaces fields, keeping the higher sequence',
      patchWithProjection(
        cached,
        conversation({
          version: 4,
          latestSequence: 2,
          status: 'CLOSED',
        }) as unknown as ConversationProjection,
      ),
      { version: 4, latestSequence: 5, status: 'CLOSED' },
    ],
    [
      'an older version changes nothing',
      patchWithProjection(
        cached,
        conversation({ version: 3, status: 'CLOSED' }) as unknown as ConversationProjection,
      ),
      cached,
    ],
    [
      'a newer message raises the sequence and the time',
      patchWithMessage(
        cached,
        chatMessage({ sequence: 6, createdAt: '2026-12-14T07:30:00Z' }) as unknown as ChatMessage,
      ),
      { latestSequence: 6, updatedAt: '2026-12-14T07:30:00Z' },
    ],
    [
      'a read position only rises',
      patchWithRead(cached, {
        conversationId: 'conv-1',
        participantType: 'OWNER',
        participantId: 'o1',
        readSequence: 2,
        updatedAt: '2026-12-14T07:30:00Z',
      } as ReadUpdate),
      cached,
    ],
    [
      'a new participant is added',
      patchWithRead(cached, {
        conversationId: 'conv-1',
        participantType: 'ADMIN',
        participantId: '7',
        readSequence: 5,
        updatedAt: '2026-12-14T07:30:00Z',
      } as ReadUpdate),
      {
        participantReadStates: [
          cached.participantReadStates[0],
          { participantType: 'ADMIN', participantId: '7', readSequence: 5 },
        ],
      },
    ],
    [
      'SYSTEM participants are ignored',
      patchWithRead(cached, {
        conversationId: 'conv-1',
        participantType: 'SYSTEM',
        participantId: 's',
        readSequence: 9,
        updatedAt: '2026-12-14T07:30:00Z',
      } as ReadUpdate),
      cached,
    ],
  ])('%s', (_name, result, expected) => {
    expect(result).toMatchObject(expected as object);
    if (expected === cached) expect(result).toBe(cached);
  });

  async function handoff() {
    const h = createHarness();
    const queryClient = new QueryClient();
    const invalidate = vi.spyOn(queryClient, 'invalidateQueries');
    const reset = vi.spyOn(queryClient, 'resetQueries');
    installCacheHandoff({ manager: h.manager, queryClient, scheduler, report: () => {} });
    h.manager.setPermissions(ALL);
    h.manager.setSession('ADMIN:7');
    await h.connect();
    await vi.advanceTimersByTimeAsync(200);
    invalidate.mockClear();
    reset.mockClear();
    const keys = () => invalidate.mock.calls.map(([filters]) => filters?.queryKey);
    return { ...h, queryClient, invalidate, reset, keys };
  }

  it('patches the cached conversation at once and re-reads 200 ms after the first mark', async () => {
    const h = await handoff();
    h.queryClient.setQueryData(communicationKeys.conversation('conv-1'), cached);
    h.lastSocket().send(
      frame('message.created', { conversationId: 'conv-1', message: chatMessage({ sequence: 6 }) }),
    );
    expect(h.queryClient.getQueryData(communicationKeys.conversation('conv-1'))).toMatchObject({
      latestSequence: 6,
    });
    await vi.advanceTimersByTimeAsync(100);
    h.lastSocket().send(frame('read.updated'));
    await vi.advanceTimersByTimeAsync(99);
    expect(h.invalidate).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.keys()).toEqual([
      communicationKeys.queueSummary,
      communicationKeys.conversations,
      communicationKeys.conversation('conv-1'),
      communicationKeys.messages('conv-1'),
    ]);
  });

  it('SYNC_REQUIRED resets every communication read and re-reads notifications', async () => {
    const h = await handoff();
    h.lastSocket().send(
      frame('system.error', { code: 'REALTIME_SYNC_REQUIRED', message: '同步', retryable: true }),
    );
    await vi.advanceTimersByTimeAsync(200);
    expect(h.reset).toHaveBeenCalledWith({ queryKey: communicationKeys.all });
    expect(h.keys()).toEqual([notificationKeys.all, ['announcements']]);
  });

  it('a dropped socket re-reads all communication reads, notifications and announcements', async () => {
    const h = await handoff();
    h.lastSocket().drop();
    await vi.advanceTimersByTimeAsync(200);
    expect(h.keys()).toEqual([communicationKeys.all, notificationKeys.all, ['announcements']]);
    expect(h.reset).not.toHaveBeenCalled();
  });

  it('a gap re-reads just that conversation and its messages', async () => {
    const h = await handoff();
    h.lastSocket().send(
      frame('message.created', { conversationId: 'conv-1', message: chatMessage({ sequence: 5 }) }),
    );
    await vi.advanceTimersByTimeAsync(200);
    h.invalidate.mockClear();
    h.lastSocket().send(
      frame('message.created', {
        conversationId: 'conv-1',
        message: chatMessage({ id: 'm7', sequence: 7 }),
      }),
    );
    await vi.advanceTimersByTimeAsync(200);
    expect(h.keys()).toContainEqual(communicationKeys.messages('conv-1'));
    expect(h.keys()).not.toContainEqual(communicationKeys.all);
  });
});
