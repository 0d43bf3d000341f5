import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setHost } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { accounts, permissionStore, sessionStore } from '@/core/session/singletons';
import { RealtimeLifecycle } from './lifecycle';
import { createHarness } from './testing/harness';
import { startWindowRealtime } from './windowRealtime';

function channel() {
  const h = createHarness();
  const lifecycle = new RealtimeLifecycle({
    manager: h.manager,
    readCapabilities: async () => ({ mode: 'ACTIVE' }),
    scheduler: { setTimeout: () => 0, clearTimeout: () => {} },
    localNow: () => 0,
  });
  const update = vi.spyOn(lifecycle, 'update');
  const setOnline = vi.spyOn(lifecycle, 'setOnline');
  return { ...h, lifecycle, update, setOnline };
}

beforeEach(() => {
  sessionStore.clear();
  permissionStore.reset();
});
afterEach(() => {
  setHost(null);
  sessionStore.clear();
  permissionStore.reset();
});

describe('the window binding', () => {
  it('never runs in the sign-in window', () => {
    setHost(new MemoryHostHub().window('login'));
    const c = channel();
    startWindowRealtime(c)();
    expect(c.update).not.toHaveBeenCalled();
  });

  it('follows the session, the permission set and the online signals', () => {
    setHost(new MemoryHostHub().window('main'));
    const c = channel();
    const stop = startWindowRealtime(c);
    expect(c.update).toHaveBeenLastCalledWith(expect.objectContaining({ userId: null }));
    sessionStore.establish('token', { id: 42 });
    permissionStore.setReady(['communication-center.read', 'notification-center.publish']);
    expect(c.update).toHaveBeenLastCalledWith({
      userId: '42',
      permissionStatus: 'ready',
      permissions: { communication: true, inbox: false, announcements: true },
    });
    window.dispatchEvent(new Event('offline'));
    expect(c.setOnline).toHaveBeenLastCalledWith(false);
    window.dispatchEvent(new Event('online'));
    expect(c.setOnline).toHaveBeenLastCalledWith(true);
    stop();
    window.dispatchEvent(new Event('offline'));
    expect(c.setOnline).toHaveBeenLastCalledWith(true);
    expect(c.update).toHaveBeenLastCalledWith(expect.objectContaining({ userId: null }));
  });

  it('reloads the permission set and the user when the server says they changed', async () => {
    vi.useFakeTimers();
    setHost(new MemoryHostHub().window('main'));
    const c = channel();
    const load = vi.spyOn(permissionStore, 'load').mockResolvedValue(permissionStore.current());
    const loadMe = vi.spyOn(accounts, 'loadMe').mockResolvedValue({ id: 42 });
    const stop = startWindowRealtime(c);
    sessionStore.establish('token', { id: 42 });
    permissionStore.setReady(['communication-center.read']);
    c.manager.setSession('ADMIN:42');
    await c.connect();
    c.lastSocket().send(
      JSON.stringify({
        eventId: 'p1',
        eventType: 'admin.permissions.changed',
        occurredAt: '2026-12-14T07:39:00Z',
        requestId: 'r1',
        data: { reason: 'ROLE_ASSIGNMENT_CHANGED' },
      }),
    );
    expect(load).toHaveBeenCalledWith(true);
    expect(loadMe).toHaveBeenCalledTimes(1);
    stop();
    load.mockRestore();
    loadMe.mockRestore();
    vi.useRealTimers();
  });
});
