import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  lastTick,
  observeDateHeader,
  resetServerClock,
  serverNow,
  setClockSource,
  subscribeClock,
} from './clock';

const clock = { wall: Date.UTC(2026, 11, 16, 0, 0, 0), mono: 1000 };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  clock.wall = Date.UTC(2026, 11, 16, 0, 0, 0);
  clock.mono = 1000;
  setClockSource({ wallNow: () => clock.wall, monotonicNow: () => clock.mono });
});

afterEach(() => {
  resetServerClock();
  setClockSource(null);
  vi.useRealTimers();
});

const SERVER = Date.UTC(2026, 11, 16, 8, 30, 0);
const SERVER_DATE = 'Wed, 16 Dec 2026 08:30:00 GMT';

describe('server clock', () => {
  it('follows the local clock until a reply carries a Date header', () => {
    expect(serverNow()).toBe(clock.wall);
    observeDateHeader(SERVER_DATE);
    clock.mono += 1500;
    clock.wall += 999_999; // a change of the device clock does not move server time
    expect(serverNow()).toBe(SERVER + 1500);
  });

  it.each([[null], [''], ['not a date']])('ignores a Date header of %j', (value) => {
    observeDateHeader(SERVER_DATE);
    observeDateHeader(value);
    expect(serverNow()).toBe(SERVER);
  });
});

describe('ticker', () => {
  it('ticks every second while someone listens, and stops after the last one leaves', () => {
    observeDateHeader(SERVER_DATE);
    const a = vi.fn();
    const b = vi.fn();
    const stopA = subscribeClock(a);
    const stopB = subscribeClock(b);
    clock.mono += 1000;
    vi.advanceTimersByTime(1000);
    expect(a).toHaveBeenLastCalledWith(SERVER + 1000);
    expect(lastTick()).toBe(SERVER + 1000);
    stopA();
    stopA();
    clock.mono += 1000;
    vi.advanceTimersByTime(1000);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(2);
    stopB();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('ticks at once when a Date header sets the clock', () => {
    const listener = vi.fn();
    subscribeClock(listener);
    observeDateHeader(SERVER_DATE);
    expect(listener).toHaveBeenCalledWith(SERVER);
    expect(lastTick()).toBe(SERVER);
  });

  it('ticks when the window becomes visible again', () => {
    const listener = vi.fn();
    subscribeClock(listener);
    const visibility = vi.spyOn(document, 'visibilityState', 'get');
    visibility.mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(listener).not.toHaveBeenCalled();
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    expect(listener).toHaveBeenCalledTimes(1);
    visibility.mockRestore();
  });
});
