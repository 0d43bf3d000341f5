// Reconnect delays: 1, 2, 4, 8, 15 s plus a little jitter so that many consoles do not come back
// at the same instant after a server restart.

export const MAX_RECONNECT_DELAY_MS = 15000;

/**
 * Delay before reconnect `attempt` (counted from 0) with `random` uniform in [0, 1]; never less
 * than `minimumMs` (the server's Retry-After on 429).
 */
export function reconnectDelay(attempt: number, random: number, minimumMs = 0): number {
  const base = Math.min(1000 * 2 ** Math.max(0, attempt), MAX_RECONNECT_DELAY_MS);
  const r = Math.min(1, Math.max(0, random));
  const jitter = Math.floor(r * Math.min(1000, base / 4));
  return Math.max(Math.min(base + jitter, MAX_RECONNECT_DELAY_MS), minimumMs);
}
