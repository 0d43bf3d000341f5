import type { Host } from './types';

export type * from './types';

let current: Host | null = null;

/** The host of this window. Installed once at start (see `installHost`), or by a test. */
export function getHost(): Host {
  if (!current) throw new Error('desktop host not installed');
  return current;
}

export function setHost(host: Host | null): void {
  current = host;
}
