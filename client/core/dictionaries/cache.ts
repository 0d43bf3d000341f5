import { KNOWN_DICTIONARY_CODES } from './codes';
import { loadAllDictionaries, type DictionaryFetcher } from './loader';
import type { LabelDictionary } from './types';

export const DICTIONARY_FRESH_MS = 300_000;

export type DictionaryStatus = 'idle' | 'loading' | 'ready' | 'error';

export interface DictionarySnapshot {
  readonly status: DictionaryStatus;
  readonly dictionaries: readonly LabelDictionary[];
  /** Local epoch ms at which the shown list was loaded; null before any load. */
  readonly loadedAt: number | null;
  /** The last load's failure (the list loaded before it, if any, stays in use). */
  readonly error: unknown;
}

export interface DictionaryCacheOptions {
  fetcher: DictionaryFetcher;
  now?: () => number;
  codes?: readonly string[];
}

/**
 * The window's one copy of the label dictionaries. Loads are single-flight; a list older than
 * five minutes is reloaded by the next reader while the old labels stay in use; a reset (sign-out)
 * discards the list and makes any load still running land nowhere.
 */
export class DictionaryCache {
  private snapshot: DictionarySnapshot = {
    status: 'idle',
    dictionaries: [],
    loadedAt: null,
    error: null,
  };
  private byCode = new Map<string, LabelDictionary>();
  private running: Promise<void> | null = null;
  private controller: AbortController | null = null;
  private generation = 0;
  private readonly listeners = new Set<() => void>();
  private readonly fetcher: DictionaryFetcher;
  private readonly now: () => number;
  private readonly codes: readonly string[];

  constructor(options: DictionaryCacheOptions) {
    this.fetcher = options.fetcher;
    this.now = options.now ?? Date.now;
    this.codes = options.codes ?? KNOWN_DICTIONARY_CODES;
  }

  getSnapshot = (): DictionarySnapshot => this.snapshot;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  /** The dictionary whose code equals the trimmed, upper-cased argument. */
  dictionary(code: string): LabelDictionary | undefined {
    return this.byCode.get(code.trim().toUpperCase());
  }

  isFresh(): boolean {
    const { loadedAt } = this.snapshot;
    return loadedAt !== null && this.now() - loadedAt < DICTIONARY_FRESH_MS;
  }

  /** Loads when nothing fresh is held; resolves once the (possibly shared) load has ended. */
  ensureFresh(): Promise<void> {
    if (this.running) return this.running;
    if (this.isFresh()) return Promise.resolve();
    return this.load();
  }

  /** Loads again even when fresh (the "reload" of the resource gate); joins a running load. */
  reload(): Promise<void> {
    return this.running ?? this.load();
  }

  /** Takes over a list loaded elsewhere (the sign-in window's hand-over) as loaded at `loadedAt`. */
  prime(dictionaries: readonly LabelDictionary[], loadedAt: number): void {
    this.cancelRunning();
    this.apply({ status: 'ready', dictionaries: [...dictionaries], loadedAt, error: null });
  }

  reset(): void {
    this.cancelRunning();
    this.apply({ status: 'idle', dictionaries: [], loadedAt: null, error: null });
  }

  private cancelRunning(): void {
    this.generation += 1;
    this.controller?.abort();
    this.controller = null;
    this.running = null;
  }

  private load(): Promise<void> {
    const generation = ++this.generation;
    const controller = new AbortController();
    this.controller = controller;
    this.apply({ ...this.snapshot, status: 'loading' });
    const run = loadAllDictionaries(controller.signal, this.fetcher, this.codes).then(
      (dictionaries) => {
        if (generation !== this.generation) return;
        this.finish();
        this.apply({ status: 'ready', dictionaries, loadedAt: this.now(), error: null });
      },
      (error: unknown) => {
        if (generation !== this.generation) return;
        this.finish();
        this.apply({ ...this.snapshot, status: 'error', error });
      },
    );
    this.running = run;
    return run;
  }

  private finish(): void {
    this.running = null;
    this.controller = null;
  }

  private apply(next: DictionarySnapshot): void {
    if (next.dictionaries !== this.snapshot.dictionaries) {
      this.byCode = new Map(next.dictionaries.map((d) => [d.code.trim().toUpperCase(), d]));
    }
    this.snapshot = next;
    for (const listener of this.listeners) listener();
  }
}
