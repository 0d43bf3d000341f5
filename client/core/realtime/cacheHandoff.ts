// Hands live events over to the read cache: patches the cached conversation at once and
// re-reads what the event made stale, batched so that a burst costs one round of reads.
import type { QueryClient, QueryKey } from '@tanstack/react-query';
import type { ChatMessage, ConversationProjection, ReadUpdate, RealtimeEvent } from './events';
import type { RealtimeManager, ReconcileScope } from './manager';
import type { ReconcileReason } from './events';
import { announcementKeys, communicationKeys, notificationKeys } from './queryKeys';
import type { Scheduler } from './client';

export const CACHE_HANDOFF_ID = 'read-cache';
export const REREAD_BATCH_MS = 200;

const HANDLED_TYPES = [
  'message.created',
  'conversation.updated',
  'read.updated',
  'notification.created',
  'notification.announcement.published',
  'notification.announcement.cancelled',
] as const;

interface ParticipantReadState {
  participantType: string;
  participantId: string;
  readSequence: number;
  [key: string]: unknown;
}

type CachedConversation = Record<string, unknown>;

function asConversation(value: unknown): CachedConversation | undefined {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as CachedConversation)
    : undefined;
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function later(a: unknown, b: string): boolean {
  const known = typeof a === 'string' ? Date.parse(a) : NaN;
  return !Number.isFinite(known) || Date.parse(b) > known;
}

/** A conversation record only moves forward: newer version, higher sequences. */
export function patchWithProjection(cached: unknown, projection: ConversationProjection): unknown {
  const current = asConversation(cached);
  if (!current) return cached;
  if (projection.version <= numberOr(current.version, 0)) return cached;
  return {
    ...current,
    ...projection,
    latestSequence: Math.max(numberOr(current.latestSequence, 0), projection.latestSequence),
  };
}

export function patchWithMessage(cached: unknown, message: ChatMessage): unknown {
  const current = asConversation(cached);
  if (!current) return cached;
  const latestSequence = Math.max(numberOr(current.latestSequence, 0), message.sequence);
  const newer = later(current.updatedAt, message.createdAt);
  if (latestSequence === current.latestSequence && !newer) return cached;
  return { ...current, latestSequence, ...(newer ? { updatedAt: message.createdAt } : {}) };
}

export function patchWithRead(cached: unknown, read: ReadUpdate): unknown {
  const current = asConversation(cached);
  if (!current || read.participantType === 'SYSTEM') return cached;
  const states = Array.isArray(current.participantReadStates)
    ? (current.participantReadStates as ParticipantReadState[])
    : [];
  const index = states.findIndex(
    (s) => s.participantType === read.participantType && s.participantId === read.participantId,
  );
  const known = index >= 0 ? states[index] : undefined;
  if (known && known.readSequence >= read.readSequence) return cached;
  const next = [...states];
  const entry = {
    ...known,
    participantType: read.participantType,
    participantId: read.participantId,
    readSequence: read.readSequence,
  };
  if (index >= 0) next[index] = entry;
  else next.push(entry);
  return { ...current, participantReadStates: next };
}

export interface CacheHandoffOptions {
  manager: Pick<RealtimeManager, 'registerHandler' | 'onReconcile'>;
  queryClient: QueryClient;
  scheduler: Scheduler;
  /** Failed re-reads go to the diagnostics log. */
  report: (source: string, ...details: unknown[]) => void;
}

/** Registers the hand-over; returns the function that takes it down again. */
export function installCacheHandoff({
  manager,
  queryClient,
  scheduler,
  report,
}: CacheHandoffOptions): () => void {
  const marked = new Map<string, QueryKey>();
  let resetCommunication = false;
  let timer: unknown = null;

  const flush = () => {
    timer = null;
    const keys = [...marked.values()];
    const reset = resetCommunication;
    marked.clear();
    resetCommunication = false;
    const work: Promise<unknown>[] = [];
    if (reset) work.push(queryClient.resetQueries({ queryKey: communicationKeys.all }));
    for (const queryKey of keys) {
      if (reset && queryKey[0] === communicationKeys.all[0]) continue;
      work.push(queryClient.invalidateQueries({ queryKey }));
    }
    Promise.all(work).catch((error: unknown) => report('cache-reread', error));
  };

  const mark = (...keys: QueryKey[]) => {
    for (const key of keys) marked.set(JSON.stringify(key), key);
    timer ??= scheduler.setTimeout(flush, REREAD_BATCH_MS);
  };

  const patchConversation = (conversationId: string, patch: (cached: unknown) => unknown) => {
    const key = communicationKeys.conversation(conversationId);
    if (queryClient.getQueryData(key) === undefined) return;
    queryClient.setQueryData(key, patch);
  };

  const conversationChanged = (conversationId: string, withMessages: boolean) =>
    mark(
      communicationKeys.queueSummary,
      communicationKeys.conversations,
      communicationKeys.conversation(conversationId),
      ...(withMessages ? [communicationKeys.messages(conversationId)] : []),
    );

  const handle = (event: RealtimeEvent) => {
    switch (event.eventType) {
      case 'message.created':
        patchConversation(event.data.conversationId, (c) =>
          patchWithMessage(c, event.data.message),
        );
        conversationChanged(event.data.conversationId, true);
        break;
      case 'conversation.updated':
        patchConversation(event.data.id, (c) => patchWithProjection(c, event.data));
        conversationChanged(event.data.id, false);
        break;
      case 'read.updated':
        patchConversation(event.data.conversationId, (c) => patchWithRead(c, event.data));
        conversationChanged(event.data.conversationId, false);
        break;
      case 'notification.created':
        mark(notificationKeys.all);
        break;
      case 'notification.announcement.published':
      case 'notification.announcement.cancelled':
        mark(notificationKeys.all, announcementKeys.all);
        break;
      default:
        break;
    }
  };

  const reconcile = (reason: ReconcileReason, scope: ReconcileScope) => {
    if (scope.conversationId !== undefined) {
      mark(
        communicationKeys.conversation(scope.conversationId),
        communicationKeys.messages(scope.conversationId),
      );
      return;
    }
    if (reason === 'SYNC_REQUIRED') resetCommunication = true;
    mark(communicationKeys.all, notificationKeys.all, announcementKeys.all);
  };

  const unregister = manager.registerHandler(CACHE_HANDOFF_ID, HANDLED_TYPES, handle);
  const stopReconcile = manager.onReconcile(reconcile);
  return () => {
    unregister();
    stopReconcile();
    if (timer !== null) scheduler.clearTimeout(timer);
    timer = null;
    marked.clear();
  };
}
