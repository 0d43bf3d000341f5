import { afterEach, describe, expect, it, vi } from 'vitest';
import { setHost } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { permissionStore, sessionStore } from '@/core/session/singletons';
import { JUMP_LIST_QUEUED_EVENT } from './actions';
import { startWindowsJumpList } from './windowJumpList';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function hub() {
  const h = new MemoryHostHub();
  h.handle('get_pending_windows_jump_list_action', () => null);
  h.handle('acknowledge_windows_jump_list_action', () => true);
  h.handle('clear_pending_windows_jump_list_action', () => null);
  h.handle('replace_windows_jump_list_tasks', () => null);
  return h;
}

afterEach(() => {
  setHost(null);
  sessionStore.clear();
  permissionStore.reset();
});

describe('the window binding of the jump list', () => {
  it('does nothing in the sign-in window', async () => {
    const h = hub();
    setHost(h.window('login'));
    startWindowsJumpList(vi.fn())();
    await flush();
    expect(h.calls).toEqual([]);
  });

  it('navigates a second launch once the operator is signed in, until stopped', async () => {
    const h = hub();
    setHost(h.window('main'));
    const navigate = vi.fn();
    const stop = startWindowsJumpList(navigate);
    h.deliver(JUMP_LIST_QUEUED_EVENT, { id: '1', action: 'open-quotes' }, 'main');
    await flush();
    expect(navigate).not.toHaveBeenCalled();
    sessionStore.establish('token', { id: 5 });
    permissionStore.setReady(['quote.manage']);
    await flush();
    expect(navigate).toHaveBeenCalledWith('/order-operations/quotes', {});
    stop();
    h.deliver(JUMP_LIST_QUEUED_EVENT, { id: '2', action: 'open-home' }, 'main');
    await flush();
    expect(navigate).toHaveBeenCalledTimes(1);
  });
});
