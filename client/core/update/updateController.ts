// One window's update state: checks for a newer release (once shortly after start and again on
// focus at most every six hours), then downloads, verifies and installs it through the host's
// updater. At most one operation runs at a time.
import type { UpdateInfo, UpdateProgress } from '@/core/host';

export type UpdatePhase =
  'idle' | 'checking' | 'available' | 'downloading' | 'installing' | 'error';

export interface AvailableUpdate {
  readonly version: string;
  readonly notes: string;
  readonly publishedAt: string | null;
}

export interface UpdateState {
  readonly phase: UpdatePhase;
  readonly currentVersion: string | null;
  readonly availableUpdate: AvailableUpdate | null;
  readonly downloadedBytes: number;
  /** Null while the size is unknown or not positive. */
  readonly totalBytes: number | null;
  readonly errorMessage: string | null;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  phase: 'idle',
  currentVersion: null,
  availableUpdate: null,
  downloadedBytes: 0,
  totalBytes: null,
  errorMessage: null,
};

export const FIRST_CHECK_DELAY_MS = 1200;
export const CHECK_INTERVAL_MS = 21600000;
export const CHECK_TIMEOUT_MS = 15000;
export const UPDATE_FAILED_MESSAGE = '应用更新失败，请检查网络、磁盘空间或稍后重试';

const BUSY: ReadonlySet<UpdatePhase> = new Set(['checking', 'downloading', 'installing']);

export function isBusy(state: UpdateState): boolean {
  return BUSY.has(state.phase);
}

export function canInstall(state: UpdateState): boolean {
  return state.availableUpdate !== null && (state.phase === 'available' || state.phase === 'error');
}

export interface UpdaterFacility {
  check(): Promise<UpdateInfo | null>;
  downloadAndInstall(onProgress: (progress: UpdateProgress) => void): Promise<void>;
}

export interface UpdateControllerDeps {
  updater: UpdaterFacility;
  readVersion(): Promise<string>;
  restart(): Promise<void>;
  /** Whether the window is shown; automatic checks run only then. */
  isVisible(): boolean;
  /** Windows restarts by itself after installing; elsewhere the application is restarted. */
  restartAfterInstall: boolean;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Local clock, epoch milliseconds. */
  now(): number;
}

class CheckTimeout extends Error {}

export class UpdateController {
  private state: UpdateState = INITIAL_UPDATE_STATE;
  private readonly listeners = new Set<() => void>();
  private inFlight = false;
  private lastCheckStartedAt: number | null = null;
  private firstCheckTimer: unknown = null;
  private disposed = false;

  constructor(private readonly deps: UpdateControllerDeps) {}

  getState(): UpdateState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Reads the running version and plans the first automatic check. */
  start(): void {
    this.disposed = false;
    this.deps.readVersion().then(
      (version) => {
        if (!this.disposed) this.set({ currentVersion: version });
      },
      () => undefined,
    );
    this.firstCheckTimer = this.deps.setTimeout(() => {
      this.firstCheckTimer = null;
      this.automaticCheck();
    }, FIRST_CHECK_DELAY_MS);
  }

  /** The window gained focus. */
  focus(): void {
    this.automaticCheck();
  }

  automaticCheck(): void {
    const last = this.lastCheckStartedAt;
    if (last !== null && this.deps.now() - last < CHECK_INTERVAL_MS) return;
    if (!this.deps.isVisible()) return;
    void this.check();
  }

  async check(): Promise<void> {
    if (this.inFlight || this.disposed) return;
    this.inFlight = true;
    this.lastCheckStartedAt = this.deps.now();
    if (!isBusy(this.state)) this.set({ phase: 'checking' });
    try {
      const found = await this.checkWithTimeout();
      if (this.disposed) return;
      this.set({
        phase: found ? 'available' : 'idle',
        availableUpdate: found
          ? { version: found.version, notes: found.notes, publishedAt: found.pubDate }
          : null,
        downloadedBytes: 0,
        totalBytes: null,
        errorMessage: null,
      });
    } catch {
      if (this.disposed) return;
      // A failed check says nothing; a release found earlier stays offered.
      this.set({ phase: this.state.availableUpdate ? 'available' : 'idle' });
    } finally {
      this.inFlight = false;
    }
  }

  /** Downloads, verifies and installs the offered release, then restarts. */
  async install(): Promise<void> {
    if (this.inFlight || this.disposed || !canInstall(this.state)) return;
    this.inFlight = true;
    this.set({ phase: 'downloading', downloadedBytes: 0, totalBytes: null, errorMessage: null });
    try {
      await this.deps.updater.downloadAndInstall((progress) => this.progress(progress));
      this.set({ phase: 'installing' });
      if (this.deps.restartAfterInstall) await this.deps.restart();
    } catch {
      this.set({ phase: 'error', errorMessage: UPDATE_FAILED_MESSAGE });
    } finally {
      this.inFlight = false;
    }
  }

  dispose(): void {
    this.disposed = true;
    if (this.firstCheckTimer !== null) this.deps.clearTimeout(this.firstCheckTimer);
    this.firstCheckTimer = null;
  }

  private progress(progress: UpdateProgress): void {
    switch (progress.event) {
      case 'Started': {
        const length = progress.contentLength;
        this.set({
          totalBytes: typeof length === 'number' && length > 0 ? length : null,
        });
        break;
      }
      case 'Progress':
        if (progress.chunkLength > 0) {
          this.set({ downloadedBytes: this.state.downloadedBytes + progress.chunkLength });
        }
        break;
      case 'Finished':
        this.set({ phase: 'installing' });
        break;
    }
  }

  private checkWithTimeout(): Promise<UpdateInfo | null> {
    let timer: unknown = null;
    const timeout = new Promise<never>((_, reject) => {
      timer = this.deps.setTimeout(() => reject(new CheckTimeout()), CHECK_TIMEOUT_MS);
    });
    return Promise.race([this.deps.updater.check(), timeout]).finally(() =>
      this.deps.clearTimeout(timer),
    );
  }

  private set(patch: Partial<UpdateState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
