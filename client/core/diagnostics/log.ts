// Developer-console diagnostics. The operator never sees these; screens show their own messages.

export type DiagnosticSink = (...args: unknown[]) => void;

let sink: DiagnosticSink = (...args) => console.error(...args);

/** Tests route the output elsewhere; returns the previous sink. */
export function setDiagnosticSink(next: DiagnosticSink): DiagnosticSink {
  const previous = sink;
  sink = next;
  return previous;
}

export function diagnosticPrefix(tag: string): string {
  return `[KROV Admin][${tag}]`;
}

/** Writes one failure to the developer console under "[KROV Admin][tag]". */
export function logDiagnostic(tag: string, ...details: unknown[]): void {
  sink(diagnosticPrefix(tag), ...details);
}

/**
 * A logger that writes at most once per `intervalMs` for each source, so a handler failing on
 * every event cannot flood the console. The clock is injected for tests.
 */
export function createThrottledDiagnostic(
  tag: string,
  intervalMs: number,
  now: () => number = Date.now,
): (source: string, ...details: unknown[]) => boolean {
  const lastWritten = new Map<string, number>();
  return (source, ...details) => {
    const at = now();
    const last = lastWritten.get(source);
    if (last !== undefined && at - last < intervalMs) return false;
    lastWritten.set(source, at);
    logDiagnostic(tag, source, ...details);
    return true;
  };
}

/** Logs uncaught errors and rejected background work of the window; returns the uninstaller. */
export function installGlobalDiagnostics(target: EventTarget = window): () => void {
  const onError = (event: Event) => {
    const { error, message } = event as ErrorEvent;
    logDiagnostic('uncaught', error ?? message);
  };
  const onRejection = (event: Event) =>
    logDiagnostic('unhandled-rejection', (event as PromiseRejectionEvent).reason);
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
