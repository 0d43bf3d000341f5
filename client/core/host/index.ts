import type { Host } from './types';
import { createWebKitHost, type WebKitHost } from './webkitHost';

export type * from './types';
export { HostHttpError, type HostHttpFailureKind } from './errors';

let current: Host | null = null;

/** The host of this window. Installed once at start (see `installHost`), or by a test. */
export function getHost(): Host {
  if (!current) throw new Error('desktop host not installed');
  return current;
}

export function setHost(host: Host | null): void {
  current = host;
}

/** Connects this window to the desktop host; call once before rendering. */
export function installHost(): WebKitHost {
  const host = createWebKitHost();
  setHost(host);
  return host;
}
