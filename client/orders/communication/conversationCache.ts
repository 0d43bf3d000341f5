// Conversations as the read cache holds them: a newer copy never loses what an older one knew
// about sequences and read positions.
import type { InfiniteData } from '@tanstack/react-query';
import type { ConversationsPage } from './api';
import type { Conversation, ParticipantReadState } from './types';

function mergeReadStates(
  a: readonly ParticipantReadState[] = [],
  b: readonly ParticipantReadState[] = [],
): ParticipantReadState[] {
  const out = new Map<string, ParticipantReadState>();
  for (const state of [...a, ...b]) {
    const key = `${state.participantType}\u0000${state.participantId}`;
    const known = out.get(key);
    if (!known || state.readSequence > known.readSequence) out.set(key, state);
  }
  return [...out.values()];
}

/** The cached conversation merged with a fresh copy (a gap fill's read). */
export function mergeConversation(
  cached: Conversation | undefined,
  fresh: Conversation,
): Conversation {
  if (!cached) return fresh;
  const base = fresh.version >= cached.version ? { ...cached, ...fresh } : { ...fresh, ...cached };
  const latestSequence = Math.max(cached.latestSequence, fresh.latestSequence);
  const readSequence = Math.max(cached.readSequence ?? 0, fresh.readSequence ?? 0);
  return {
    ...base,
    latestSequence,
    readSequence,
    unreadCount: Math.max(0, latestSequence - readSequence),
    participantReadStates: mergeReadStates(
      cached.participantReadStates,
      fresh.participantReadStates,
    ),
    version: Math.max(cached.version, fresh.version),
  };
}

/** The read position the API confirmed, on the cached conversation. */
export function withReadSequence(cached: Conversation | undefined, readSequence: number) {
  if (!cached) return cached;
  const read = Math.max(cached.readSequence ?? 0, readSequence);
  return { ...cached, readSequence: read, unreadCount: Math.max(0, cached.latestSequence - read) };
}

/** The loaded pages as one list, merged by id: a later copy replaces an earlier one. */
export function flattenPages(data: InfiniteData<ConversationsPage> | undefined): Conversation[] {
  const byId = new Map<string, Conversation>();
  for (const page of data?.pages ?? []) {
    for (const item of page.items) byId.set(item.id, item);
  }
  return [...byId.values()];
}

/** The loaded pages without one conversation (it is gone for this admin). */
export function withoutConversation(
  data: InfiniteData<ConversationsPage> | undefined,
  id: string,
): InfiniteData<ConversationsPage> | undefined {
  if (!data) return data;
  return {
    ...data,
    pages: data.pages.map((page) => ({ ...page, items: page.items.filter((c) => c.id !== id) })),
  };
}
