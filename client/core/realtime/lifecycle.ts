// When the main window's channel runs: with a session and `communication-center.read`, the
// server's communication capabilities are read every 60 s (30 s while the module is off) and
// decide the mode; the identity is "ADMIN:" + the user id.
import type { Scheduler } from './client';
import type { RealtimeMode } from './events';
import type { RealtimeManager, RealtimePermissions } from './manager';

export const CAPABILITIES_INTERVAL_MS = 60000;
export const CAPABILITIES_DISABLED_INTERVAL_MS = 30000;
export const FOREGROUND_THROTTLE_MS = 500;

export interface LifecycleAccess {
  /** The signed-in admin's id, null without a session. */
  readonly userId: string | null;
  /** Permission store status. */
  readonly permissionStatus: 'idle' | 'loading' | 'ready' | 'error';
  readonly permissions: RealtimePermissions;
}

export interface CapabilitiesState {
  /** Null until the first successful read. */
  readonly mode: RealtimeMode | null;
  readonly failed: boolean;
  readonly error: string | null;
}

export interface RealtimeLifecycleDeps {
  manager: Pick<
    RealtimeManager,
    | 'setSession'
    | 'setMode'
    | 'setOnline'
    | 'foreground'
    | 'setPermissions'
    | 'getConnectionSnapshot'
  >;
  /** GET capabilities; resolves with the reply's `data`. */
  readCapabilities(): Promise<unknown>;
  /**
   * Forced reload of the permission set when the window comes to the front; leave it out where
   * the window's session already does that.
   */
  reloadPermissions?: () => void;
  scheduler: Scheduler;
  localNow(): number;
}

const INITIAL: CapabilitiesState = { mode: null, failed: false, error: null };

function modeOf(data: unknown): RealtimeMode | null {
  if (data === null || typeof data !== 'object') return null;
  const mode = (data as { mode?: unknown }).mode;
  if (mode === 'DISABLED') return 'DISABLED';
  // "READ_ONLY" still pushes events; only a disabled module stops the channel.
  return typeof mode === 'string' && mode !== '' ? 'ACTIVE' : null;
}

function messageOf(error: unknown): string | null {
  if (error instanceof Error && error.message.trim() !== '') return error.message;
  return null;
}

export class RealtimeLifecycle {
  private access: LifecycleAccess = {
    userId: null,
    permissionStatus: 'idle',
    permissions: { communication: false, inbox: false, announcements: false },
  };
  private active = false;
  private generation = 0;
  private timer: unknown = null;
  private lastForeground: number | null = null;
  private capabilities: CapabilitiesState = INITIAL;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: RealtimeLifecycleDeps) {}

  /** Call whenever the session or the permission set changes. */
  update(access: LifecycleAccess): void {
    const userChanged = access.userId !== this.access.userId;
    this.access = access;
    this.deps.manager.setPermissions(access.permissions);
    const wanted =
      access.userId !== null &&
      access.permissions.communication &&
      (access.permissionStatus === 'ready' || access.permissionStatus === 'loading');
    if (!wanted) {
      if (this.active) this.deactivate();
      return;
    }
    if (this.active && !userChanged) return;
    if (this.active) this.deps.manager.setSession(null);
    this.active = true;
    this.setCapabilities(INITIAL);
    this.readNow();
  }

  setOnline(online: boolean): void {
    this.deps.manager.setOnline(online);
  }

  /** The window became visible or gained focus; at most once per 500 ms. */
  foreground(): void {
    const at = this.deps.localNow();
    if (this.lastForeground !== null && at - this.lastForeground < FOREGROUND_THROTTLE_MS) return;
    this.lastForeground = at;
    if (this.access.userId === null) return;
    this.deps.reloadPermissions?.();
    if (!this.active) return;
    this.deps.manager.foreground();
    this.readNow();
  }

  /** Reads the capabilities again at once (the indicator after a failed read). */
  retryCapabilities(): void {
    if (this.active) this.readNow();
  }

  getCapabilities(): CapabilitiesState {
    return this.capabilities;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  dispose(): void {
    this.deactivate();
    this.listeners.clear();
  }

  private deactivate(): void {
    this.active = false;
    this.generation += 1;
    this.clearTimer();
    this.deps.manager.setSession(null);
    this.setCapabilities(INITIAL);
  }

  private readNow(): void {
    this.clearTimer();
    this.generation += 1;
    const generation = this.generation;
    const userId = this.access.userId;
    let reply: Promise<unknown>;
    try {
      reply = this.deps.readCapabilities();
    } catch (error) {
      reply = Promise.reject(error);
    }
    reply.then(
      (data) => {
        if (generation !== this.generation || userId === null) return;
        const mode = modeOf(data);
        if (mode === null) {
          this.setCapabilities({ mode: this.capabilities.mode, failed: true, error: null });
        } else {
          this.setCapabilities({ mode, failed: false, error: null });
          this.deps.manager.setMode(mode);
          this.deps.manager.setSession(`ADMIN:${userId}`);
        }
        this.scheduleNext(generation);
      },
      (error: unknown) => {
        if (generation !== this.generation) return;
        this.setCapabilities({
          mode: this.capabilities.mode,
          failed: true,
          error: messageOf(error),
        });
        this.scheduleNext(generation);
      },
    );
  }

  private scheduleNext(generation: number): void {
    if (generation !== this.generation || !this.active) return;
    const disabled =
      this.capabilities.mode === 'DISABLED' ||
      this.deps.manager.getConnectionSnapshot().status === 'DISABLED';
    const interval = disabled ? CAPABILITIES_DISABLED_INTERVAL_MS : CAPABILITIES_INTERVAL_MS;
    this.timer = this.deps.scheduler.setTimeout(() => {
      this.timer = null;
      this.readNow();
    }, interval);
  }

  private clearTimer(): void {
    if (this.timer !== null) this.deps.scheduler.clearTimeout(this.timer);
    this.timer = null;
  }

  private setCapabilities(next: CapabilitiesState): void {
    const current = this.capabilities;
    if (
      current.mode === next.mode &&
      current.failed === next.failed &&
      current.error === next.error
    ) {
      return;
    }
    this.capabilities = next;
    for (const listener of [...this.listeners]) listener();
  }
}
