// React access to the window's realtime channel. Tests (and nothing else) hand in their own
// channel through <RealtimeContext.Provider>.
import { createContext, useContext, useEffect, useRef, useSyncExternalStore } from 'react';
import type { ReconcileReason } from './events';
import type { CapabilitiesState } from './lifecycle';
import type { EventTypes, RealtimeEventListener, ReconcileScope } from './manager';
import type { ConnectionSnapshot, RealtimeSnapshot } from './store';
import { startWindowRealtime, windowRealtime, type WindowRealtime } from './windowRealtime';

export const RealtimeContext = createContext<WindowRealtime | null>(null);

export function useRealtime(): WindowRealtime {
  return useContext(RealtimeContext) ?? windowRealtime();
}

/** Status, epoch, times, last error and attempt; re-renders only when one of them changes. */
export function useRealtimeConnection(): ConnectionSnapshot {
  const { manager } = useRealtime();
  return useSyncExternalStore(
    (notify) => manager.subscribe(notify),
    () => manager.getConnectionSnapshot(),
  );
}

export function useRealtimeSnapshot(): RealtimeSnapshot {
  const { manager } = useRealtime();
  return useSyncExternalStore(
    (notify) => manager.subscribe(notify),
    () => manager.getSnapshot(),
  );
}

export function useRealtimeCapabilities(): CapabilitiesState {
  const { lifecycle } = useRealtime();
  return useSyncExternalStore(
    (notify) => lifecycle.subscribe(notify),
    () => lifecycle.getCapabilities(),
  );
}

/** Calls `listener` with each delivered event of `types` while the component is mounted. */
export function useRealtimeEvents(types: EventTypes, listener: RealtimeEventListener): void {
  const { manager } = useRealtime();
  const latest = useRef(listener);
  useEffect(() => {
    latest.current = listener;
  });
  const key = types === 'all' ? 'all' : [...types].sort().join('|');
  useEffect(
    () => manager.subscribeEvent(types, (event) => latest.current(event)),
    // `key` stands for `types`, which callers usually pass as a fresh array literal.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [manager, key],
  );
}

/** Calls `listener` for every reconcile signal while mounted. */
export function useRealtimeReconcile(
  listener: (reason: ReconcileReason, scope: ReconcileScope) => void,
): void {
  const { manager } = useRealtime();
  const latest = useRef(listener);
  useEffect(() => {
    latest.current = listener;
  });
  useEffect(() => manager.onReconcile((reason, scope) => latest.current(reason, scope)), [manager]);
}

/**
 * Runs the realtime channel of the main window while mounted (renders nothing). Mount it once,
 * inside the content gate, next to the shell.
 */
export function RealtimeChannel() {
  const context = useContext(RealtimeContext);
  useEffect(() => startWindowRealtime(context ?? undefined), [context]);
  return null;
}
