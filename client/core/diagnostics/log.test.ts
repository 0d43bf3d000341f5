import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createThrottledDiagnostic,
  installGlobalDiagnostics,
  logDiagnostic,
  setDiagnosticSink,
  type DiagnosticSink,
} from './log';

describe('diagnostics log', () => {
  const written = vi.fn<DiagnosticSink>();
  let previous: DiagnosticSink;
  beforeEach(() => {
    written.mockReset();
    previous = setDiagnosticSink(written);
  });
  afterEach(() => {
    setDiagnosticSink(previous);
  });

  it('prefixes every entry with the product and the tag', () => {
    const failure = new Error('boom');
    logDiagnostic('realtime', 'handler failed', failure);
    expect(written).toHaveBeenCalledWith('[KROV Admin][realtime]', 'handler failed', failure);
  });

  it('writes at most once per interval for each source', () => {
    let now = 1_000;
    const log = createThrottledDiagnostic('realtime', 30_000, () => now);
    expect(log('chat', 'a')).toBe(true);
    now += 29_999;
    expect(log('chat', 'b')).toBe(false);
    expect(log('bell', 'c')).toBe(true);
    now += 1;
    expect(log('chat', 'd')).toBe(true);
    expect(written.mock.calls.map((call) => call[2])).toEqual(['a', 'c', 'd']);
  });

  it('logs uncaught errors and rejections of the window until uninstalled', () => {
    // A detached target: the test runner treats errors on the real window as its own failures.
    const target = new EventTarget();
    const uninstall = installGlobalDiagnostics(target);
    const failure = new Error('draw');
    target.dispatchEvent(new ErrorEvent('error', { error: failure, message: 'draw' }));
    const rejection = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(rejection, 'reason', { value: 'lost' });
    target.dispatchEvent(rejection);
    uninstall();
    target.dispatchEvent(new ErrorEvent('error', { error: failure }));
    expect(written.mock.calls).toEqual([
      ['[KROV Admin][uncaught]', failure],
      ['[KROV Admin][unhandled-rejection]', 'lost'],
    ]);
  });
});
