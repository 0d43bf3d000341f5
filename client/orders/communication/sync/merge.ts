// How messages from pages, live events and own sends become one list: by sequence, each once.
import type { ChatMessage } from '../types';

export interface MergeResult {
  messages: ChatMessage[];
  conflict: boolean;
}

/**
 * Merges `incoming` into `kept`. A message that clashes with a held one (same id elsewhere, or
 * another id on the same sequence) loses, unless it comes from `incoming` with `replace`.
 */
export function mergeMessages(
  kept: readonly ChatMessage[],
  incoming: readonly ChatMessage[],
  replace: boolean,
): MergeResult {
  const byId = new Map<string, ChatMessage>();
  const bySequence = new Map<number, ChatMessage>();
  let conflict = false;
  const hold = (m: ChatMessage, fromIncoming: boolean) => {
    const sameId = byId.get(m.id);
    if (sameId) {
      if (sameId.sequence === m.sequence && sameId.conversationId === m.conversationId) {
        if (fromIncoming && replace) {
          byId.set(m.id, m);
          bySequence.set(m.sequence, m);
        }
        return;
      }
      conflict = true;
      if (!(fromIncoming && replace)) return;
      byId.delete(sameId.id);
      bySequence.delete(sameId.sequence);
    }
    const sameSequence = bySequence.get(m.sequence);
    if (sameSequence) {
      conflict = true;
      if (!(fromIncoming && replace)) return;
      byId.delete(sameSequence.id);
      bySequence.delete(sameSequence.sequence);
    }
    byId.set(m.id, m);
    bySequence.set(m.sequence, m);
  };
  for (const m of kept) hold(m, false);
  for (const m of incoming) hold(m, true);
  const messages = [...bySequence.values()].sort((a, b) => a.sequence - b.sequence);
  return { messages, conflict };
}

/** S moves up while the list holds S + 1. */
export function advanceSequence(synchronised: number, messages: readonly ChatMessage[]): number {
  const sequences = new Set(messages.map((m) => m.sequence));
  let s = synchronised;
  while (sequences.has(s + 1)) s += 1;
  return s;
}

export const LIVE_MESSAGE_CAP = 500;

/**
 * Live messages that the loaded pages do not already hold or contradict. Of more than the cap,
 * the oldest are dropped, except those S still counts on (`keep`): those the caller moves into
 * the loaded list so that the cap never opens a hole.
 */
export function filterLive(
  live: readonly ChatMessage[],
  loaded: readonly ChatMessage[],
): { live: ChatMessage[]; overflow: ChatMessage[] } {
  const loadedById = new Map(loaded.map((m) => [m.id, m]));
  const loadedBySequence = new Map(loaded.map((m) => [m.sequence, m]));
  const kept = live.filter((m) => {
    const sameId = loadedById.get(m.id);
    if (sameId) return false;
    const sameSequence = loadedBySequence.get(m.sequence);
    return !sameSequence;
  });
  if (kept.length <= LIVE_MESSAGE_CAP) return { live: kept, overflow: [] };
  const cut = kept.length - LIVE_MESSAGE_CAP;
  return { live: kept.slice(cut), overflow: kept.slice(0, cut) };
}

/** Retry delay n (from 0) with jitter r in [0, 1). */
export function backoffDelay(attempt: number, r: number): number {
  const base = Math.min(1000 * 2 ** attempt, 15000);
  return Math.min(base + Math.floor(r * Math.min(1000, base / 4)), 15000);
}
