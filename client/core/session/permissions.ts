// The operator's permission codes in this window, with a generation counter so that a late
// reply never overwrites a newer state, and at most one queued forced reload.

export type PermissionStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface PermissionSet {
  readonly permissions: ReadonlySet<string>;
  readonly status: PermissionStatus;
  readonly error: string | null;
  readonly generation: number;
}

export const ALL_PERMISSIONS = '*';
export const PERMISSION_LOAD_FAILED = '无法读取当前账号权限';

export function has(set: PermissionSet, code: string): boolean {
  return set.permissions.has(ALL_PERMISSIONS) || set.permissions.has(code);
}

export function hasAny(set: PermissionSet, codes: readonly string[]): boolean {
  return set.permissions.has(ALL_PERMISSIONS) || codes.some((code) => set.permissions.has(code));
}

export function hasAll(set: PermissionSet, codes: readonly string[]): boolean {
  return set.permissions.has(ALL_PERMISSIONS) || codes.every((code) => set.permissions.has(code));
}

function sameCodes(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const code of a) if (!b.has(code)) return false;
  return true;
}

function errorText(error: unknown): string {
  if (error && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === 'string' && message.trim()) return message;
  }
  return PERMISSION_LOAD_FAILED;
}

type Listener = (set: PermissionSet) => void;

export class PermissionStore {
  private state: PermissionSet = {
    permissions: new Set(),
    status: 'idle',
    error: null,
    generation: 0,
  };
  private generation = 0;
  private running: Promise<PermissionSet> | null = null;
  private queued: Promise<PermissionSet> | null = null;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly fetchCodes: () => Promise<readonly string[]>) {}

  current(): PermissionSet {
    return this.state;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  has(code: string): boolean {
    return has(this.state, code);
  }

  hasAny(codes: readonly string[]): boolean {
    return hasAny(this.state, codes);
  }

  hasAll(codes: readonly string[]): boolean {
    return hasAll(this.state, codes);
  }

  load(force = false): Promise<PermissionSet> {
    if (!force && this.state.status === 'ready') return Promise.resolve(this.state);
    if (this.running) {
      if (!force) return this.running;
      if (!this.queued) {
        const generation = this.generation;
        const queued = this.running
          .catch(() => this.state)
          .then(() => {
            if (this.queued === queued) this.queued = null;
            if (this.generation !== generation) return this.state;
            return this.start();
          });
        this.queued = queued;
      }
      return this.queued;
    }
    return this.start();
  }

  reset(): void {
    this.forget();
    this.set({ permissions: new Set(), status: 'idle', error: null });
  }

  setReady(codes: readonly string[]): void {
    this.forget();
    this.set({ permissions: new Set(codes), status: 'ready', error: null });
  }

  private forget(): void {
    this.generation += 1;
    this.running = null;
    this.queued = null;
  }

  private start(): Promise<PermissionSet> {
    if (this.state.status !== 'ready') {
      this.set({ permissions: this.state.permissions, status: 'loading', error: null });
    }
    this.generation += 1;
    const generation = this.generation;
    const wasReady = this.state.status === 'ready' && this.state.error === null;
    const running = this.fetchCodes().then(
      (codes) => {
        if (this.running === running) this.running = null;
        if (this.generation !== generation) return this.state;
        const next = new Set(codes);
        if (wasReady && this.state.status === 'ready' && sameCodes(next, this.state.permissions)) {
          return this.state;
        }
        this.set({ permissions: next, status: 'ready', error: null });
        return this.state;
      },
      (error: unknown) => {
        if (this.running === running) this.running = null;
        if (this.generation !== generation) return this.state;
        if (this.state.status === 'ready') throw error;
        this.set({ permissions: new Set(), status: 'error', error: errorText(error) });
        return this.state;
      },
    );
    this.running = running;
    return running;
  }

  private set(next: Omit<PermissionSet, 'generation'>): void {
    this.state = { ...next, generation: this.generation };
    for (const listener of [...this.listeners]) listener(this.state);
  }
}
