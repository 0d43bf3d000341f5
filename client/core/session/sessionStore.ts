// The admin session of this window: held in memory only, one at a time.

export interface AdminRole {
  code?: string | null;
  name?: string | null;
  [key: string]: unknown;
}

export interface AdminUser {
  id: number | string;
  email?: string | null;
  firstname?: string | null;
  lastname?: string | null;
  username?: string | null;
  roles?: AdminRole[] | null;
  [key: string]: unknown;
}

export interface AdminSession {
  token: string;
  user: AdminUser;
}

/** Raised in this window when the session ends because the server no longer accepts it. */
export const SESSION_EXPIRED_EVENT = 'krov:admin-session-expired';

export const SUPER_ADMIN_ROLE_CODE = 'strapi-super-admin';

export function isSuperAdmin(user: AdminUser | null | undefined): boolean {
  return Boolean(user?.roles?.some((role) => role?.code === SUPER_ADMIN_ROLE_CODE));
}

/** First and last name, else the user name, else "管理员". */
export function displayName(user: AdminUser | null | undefined): string {
  const full = [user?.firstname, user?.lastname]
    .map((part) => (typeof part === 'string' ? part.trim() : ''))
    .filter((part) => part.length > 0)
    .join(' ');
  if (full) return full;
  const username = typeof user?.username === 'string' ? user.username.trim() : '';
  return username || '管理员';
}

type Listener = (session: AdminSession | null) => void;

export class SessionStore {
  private session: AdminSession | null = null;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly target: EventTarget | null = globalThis.window ?? null) {}

  currentSession(): AdminSession | null {
    return this.session;
  }

  currentToken(): string | null {
    return this.session?.token ?? null;
  }

  currentUser(): AdminUser | null {
    return this.session?.user ?? null;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  establish(token: string, user: AdminUser): AdminSession {
    return this.replace({ token, user });
  }

  replace(session: AdminSession): AdminSession {
    this.session = { token: session.token, user: session.user };
    this.notify();
    return this.session;
  }

  setToken(token: string): void {
    if (!this.session) return;
    this.session = { ...this.session, token };
    this.notify();
  }

  setUser(user: AdminUser): void {
    if (!this.session) return;
    this.session = { ...this.session, user };
    this.notify();
  }

  clear(expired = false): void {
    const had = this.session !== null;
    this.session = null;
    if (had) this.notify();
    if (expired) this.target?.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener(this.session);
  }
}

/** The one session store of this window. */
export const sessionStore = new SessionStore();
