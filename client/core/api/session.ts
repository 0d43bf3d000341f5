// What the request pipeline needs from the window's admin session, and nothing more:
// read the token, store a renewed one, end the session as expired. The session store binds
// itself here; tests bind a fake.
import { sessionStore } from '@/core/session/sessionStore';

export interface PipelineSession {
  /** The bearer token of this window's session, or null when signed out. */
  currentToken(): string | null;
  /** Replaces the token of an existing session; ignored when there is none. */
  setToken(token: string): void;
  /** Removes the session; with `expired` true the store raises "krov:admin-session-expired". */
  clear(expired: boolean): void;
}

/** Raised on this window after a 403, so the permission codes are read again. */
export const PERMISSIONS_REFRESH_EVENT = 'krov:admin-permissions-refresh-requested';

let bound: PipelineSession = sessionStore;

/** Binds the pipeline to a session; returns a function that restores the previous one. */
export function bindSession(session: PipelineSession): () => void {
  const previous = bound;
  bound = session;
  return () => {
    bound = previous;
  };
}

export function currentToken(): string | null {
  return bound.currentToken();
}

/** Stores a renewed token; true only when a session took it. */
export function storeRenewedToken(token: string): boolean {
  bound.setToken(token);
  return bound.currentToken() === token;
}

export function endSessionAsExpired(): void {
  bound.clear(true);
}

export function requestPermissionRefresh(): void {
  if (bound.currentToken() === null) return;
  globalThis.window?.dispatchEvent(new Event(PERMISSIONS_REFRESH_EVENT));
}
