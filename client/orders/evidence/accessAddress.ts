// Short-lived file access addresses: validation and the per-admin cache every order screen
// shares, so two thumbnails of one file cost one audited handout.

export const ADDRESS_INVALID = '文件访问地址无效';
export const ADDRESS_UNSAFE = '文件访问地址不安全';

export class FileAddressError extends Error {
  override readonly name = 'FileAddressError';
}

/** The trimmed address when it is a plain http(s) URL without credentials. */
export function validateFileAddress(raw: unknown): string {
  const text = typeof raw === 'string' ? raw.trim() : '';
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new FileAddressError(ADDRESS_INVALID);
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || url.username || url.password) {
    throw new FileAddressError(ADDRESS_UNSAFE);
  }
  return text;
}

export interface AccessGrant {
  url: string;
  expiresInSeconds: number;
}

export interface CachedAccess extends AccessGrant {
  /** Epoch milliseconds after which the address is fetched again. */
  refreshAfter: number;
}

/** The moment a grant stops being reused: a margin of 10 % of its life, kept within 5-30 s. */
export function refreshAfter(fetchedAt: number, expiresInSeconds: number): number {
  const life = Number.isFinite(expiresInSeconds) ? Math.max(0, expiresInSeconds) : 0;
  const margin = Math.min(30, Math.max(5, life * 0.1));
  return fetchedAt + Math.max(0, life - margin) * 1000;
}

export interface AccessLookupOptions {
  forceRefresh?: boolean;
  /** Whose addresses these are; null or "" means nobody is signed in and nothing is kept. */
  scope: string | null | undefined;
}

export type GrantFetcher = (fileId: string) => Promise<AccessGrant>;

export class FileAccessCache {
  private readonly entries = new Map<string, CachedAccess>();
  private readonly running = new Map<string, Promise<CachedAccess>>();

  constructor(
    private readonly fetchGrant: GrantFetcher,
    private readonly now: () => number = Date.now,
  ) {}

  private static key(scope: string, fileId: string): string {
    return `${scope}\u0000${fileId}`;
  }

  /** A cached entry that may still be used, without fetching. */
  peek(fileId: string, scope: string | null | undefined): CachedAccess | null {
    if (!scope) return null;
    const key = FileAccessCache.key(scope, fileId);
    const entry = this.entries.get(key);
    if (!entry) return null;
    if (entry.refreshAfter > this.now()) return entry;
    this.entries.delete(key);
    return null;
  }

  async lookup(fileId: string, options: AccessLookupOptions): Promise<CachedAccess> {
    const { scope } = options;
    if (!scope) return this.fetch(fileId);
    const key = FileAccessCache.key(scope, fileId);
    if (!options.forceRefresh) {
      const cached = this.peek(fileId, scope);
      if (cached) return cached;
    }
    const shared = this.running.get(key);
    if (shared) return shared;
    const pending = this.fetch(fileId).then((entry) => {
      this.entries.set(key, entry);
      return entry;
    });
    this.running.set(key, pending);
    try {
      return await pending;
    } finally {
      if (this.running.get(key) === pending) this.running.delete(key);
    }
  }

  /**
   * Drops an address that failed to load so the next look-up asks for a new one. Given the
   * failed address, a newer entry that replaced it stays.
   */
  evict(fileId: string, scope: string | null | undefined, url?: string): void {
    if (!scope) return;
    const key = FileAccessCache.key(scope, fileId);
    if (url === undefined || this.entries.get(key)?.url === url) this.entries.delete(key);
  }

  clear(): void {
    this.entries.clear();
  }

  /** A fresh address straight from the server, never stored. */
  async fetch(fileId: string): Promise<CachedAccess> {
    const grant = await this.fetchGrant(fileId);
    const url = validateFileAddress(grant?.url);
    const expiresInSeconds = Number(grant?.expiresInSeconds);
    const life = Number.isFinite(expiresInSeconds) ? expiresInSeconds : 0;
    return { url, expiresInSeconds: life, refreshAfter: refreshAfter(this.now(), life) };
  }
}
