// The server clock: every reply's `Date` header sets it, and time labels and encryption
// timestamps read it, so a device with a wrong clock still shows and signs server time.

export interface ClockSource {
  /** Local wall clock, epoch milliseconds. */
  wallNow(): number;
  /** Monotonic milliseconds, unaffected by changes of the wall clock. */
  monotonicNow(): number;
}

const systemClock: ClockSource = {
  wallNow: () => Date.now(),
  monotonicNow: () => performance.now(),
};

export const TICK_INTERVAL_MS = 1000;

type Listener = (tick: number) => void;

let source: ClockSource = systemClock;
let reading: { serverTime: number; arrivedAt: number } | null = null;
let tickValue: number | null = null;
const listeners = new Set<Listener>();
let ticker: ReturnType<typeof setInterval> | null = null;

/** Replace the clocks this module reads (tests); null restores the system clocks. */
export function setClockSource(next: ClockSource | null): void {
  source = next ?? systemClock;
}

export function localNow(): number {
  return source.wallNow();
}

export function monotonicNow(): number {
  return source.monotonicNow();
}

/** Milliseconds since the epoch by the server clock, or by the local clock before any reply. */
export function serverNow(): number {
  if (!reading) return source.wallNow();
  return reading.serverTime + (source.monotonicNow() - reading.arrivedAt);
}

/** Feed the `Date` header of a reply; an absent or unparsable header changes nothing. */
export function observeDateHeader(value: string | null | undefined): void {
  if (!value) return;
  const serverTime = Date.parse(value);
  if (Number.isNaN(serverTime)) return;
  reading = { serverTime, arrivedAt: source.monotonicNow() };
  if (listeners.size > 0) tick();
}

/** The server time at the last tick; screens pass it as "now" so relative labels advance. */
export function lastTick(): number {
  // Kept from the first reading: React reads the snapshot more than once per render and takes
  // a moving value for a change it must render again, without end.
  tickValue ??= serverNow();
  return tickValue;
}

/** Called every second (and when the clock is set or the window shows again) while subscribed. */
export function subscribeClock(listener: Listener): () => void {
  listeners.add(listener);
  if (listeners.size === 1) startTicker();
  return () => {
    if (!listeners.delete(listener)) return;
    if (listeners.size === 0) stopTicker();
  };
}

function tick(): void {
  tickValue = serverNow();
  for (const listener of [...listeners]) listener(tickValue);
}

function onVisibilityChange(): void {
  if (document.visibilityState === 'visible') tick();
}

function startTicker(): void {
  tickValue = serverNow();
  ticker = setInterval(tick, TICK_INTERVAL_MS);
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', onVisibilityChange);
  }
}

function stopTicker(): void {
  if (ticker !== null) clearInterval(ticker);
  ticker = null;
  if (typeof document !== 'undefined') {
    document.removeEventListener('visibilitychange', onVisibilityChange);
  }
}

/** Forget the reading and every listener (tests, and a window that starts over). */
export function resetServerClock(): void {
  reading = null;
  tickValue = null;
  listeners.clear();
  stopTicker();
}
