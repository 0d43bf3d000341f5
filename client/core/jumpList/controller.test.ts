import { describe, expect, it, vi } from 'vitest';
import { MemoryHostHub } from '@/core/host/memoryHost';
import type { PermissionSet } from '@/core/session/permissions';
import { ROUTES } from '@/core/shell/routeTable';
import { JUMP_LIST_QUEUED_EVENT, parseQueuedAction, wantedTasks } from './actions';
import { JumpListController, orderSearchState, type NavigateOptions } from './controller';

const set = (codes: string[], status: PermissionSet['status'] = 'ready'): PermissionSet => ({
  permissions: new Set(codes),
  status,
  error: null,
  generation: 1,
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness({ pending = null as unknown, replace = async () => null as null } = {}) {
  const hub = new MemoryHostHub();
  const host = hub.window('main');
  const acknowledged: string[] = [];
  hub.handle('get_pending_windows_jump_list_action', () => pending as null);
  hub.handle('acknowledge_windows_jump_list_action', ({ id }) => {
    acknowledged.push(id);
    return true;
  });
  hub.handle('clear_pending_windows_jump_list_action', () => null);
  const replaced: string[][] = [];
  hub.handle('replace_windows_jump_list_tasks', async ({ actions }) => {
    replaced.push(actions);
    return replace();
  });
  const navigations: [string, NavigateOptions][] = [];
  const navigate = vi.fn((path: string, options: NavigateOptions) => {
    navigations.push([path, options]);
  });
  const warn = vi.fn();
  const error = vi.fn();
  const log = vi.fn();
  const controller = new JumpListController({ host, routes: ROUTES, navigate, warn, error, log });
  const queue = (id: string, action: string) =>
    hub.deliver(JUMP_LIST_QUEUED_EVENT, { id, action }, 'main');
  const calls = (command: string) => hub.calls.filter((c) => c.command === command).length;
  return {
    hub,
    controller,
    acknowledged,
    replaced,
    navigations,
    navigate,
    warn,
    error,
    log,
    queue,
    calls,
  };
}

describe('jump-list payloads and tasks', () => {
  it.each([
    [{ id: '1', action: 'open-quotes' }, true],
    [{ id: '1'.repeat(32), action: 'open-home' }, true],
    [{ id: '1'.repeat(33), action: 'open-home' }, false],
    [{ id: 'abc', action: 'open-home' }, false],
    [{ id: '', action: 'open-home' }, false],
    [{ id: 1, action: 'open-home' }, false],
    [{ id: '1', action: 'open-unknown' }, false],
    [null, false],
  ])('%j is valid: %s', (payload, valid) => {
    expect(parseQueuedAction(payload) !== null).toBe(valid);
  });

  it.each<[string, PermissionSet, string[]]>([
    [
      'a super administrator',
      set(['*']),
      [
        'open-home',
        'search-orders',
        'open-communication',
        'open-notifications',
        'open-order-anomalies',
        'open-pending-dispatch',
        'open-acceptance',
      ],
    ],
    [
      'a finance operator',
      set(['withdrawal.read', 'settlement.read', 'financial.dual-approve', 'audit.read']),
      // after-sales opens to financial.dual-approve too; batches come fourth and are left out
      ['open-home', 'open-after-sales', 'open-withdrawals', 'open-financial-approvals'],
    ],
    [
      'a dispatcher without order.read (the override)',
      set(['assignment.manage', 'quote.manage']),
      ['open-home', 'open-pending-dispatch', 'open-quotes', 'open-reassignment-requests'],
    ],
    [
      'publish-only notifications',
      set(['notification-center.publish']),
      ['open-home', 'open-notifications'],
    ],
  ])('%s gets the right tasks', (_name, permissions, tasks) => {
    expect(wantedTasks(ROUTES, permissions)).toEqual(tasks);
  });

  it('refuses an invalid search request id', () => {
    expect(orderSearchState('42')).toEqual({
      desktopOrderSearchIntent: { intent: 'focus-order-search', requestId: '42' },
    });
    expect(() => orderSearchState('a b')).toThrow('桌面订单搜索请求标识无效');
    expect(() => orderSearchState('x'.repeat(129))).toThrow('桌面订单搜索请求标识无效');
  });
});

describe('jump-list controller', () => {
  it('navigates a queued action once the operator is signed in and acknowledges it', async () => {
    const h = harness({ pending: { id: '1', action: 'open-quotes' } });
    h.controller.start();
    h.controller.updateAccess({ userId: null, permissions: set([], 'idle') });
    await flush();
    expect(h.navigate).not.toHaveBeenCalled();
    h.controller.updateAccess({ userId: '7', permissions: set(['quote.manage']) });
    await flush();
    expect(h.navigations).toEqual([['/order-operations/quotes', {}]]);
    expect(h.acknowledged).toEqual(['1']);
  });

  it('opens the order search with the focus intent carrying the action id', async () => {
    const h = harness();
    h.controller.start();
    h.controller.updateAccess({ userId: '7', permissions: set(['order.read']) });
    h.queue('12', 'search-orders');
    await flush();
    expect(h.navigations).toEqual([
      [
        '/order-operations/orders',
        { state: { desktopOrderSearchIntent: { intent: 'focus-order-search', requestId: '12' } } },
      ],
    ]);
  });

  it('without permission returns home with a warning and still acknowledges', async () => {
    const h = harness();
    h.controller.start();
    h.controller.updateAccess({ userId: '7', permissions: set(['order.read']) });
    h.queue('3', 'open-quotes');
    await flush();
    expect(h.navigations).toEqual([['/home', { replace: true }]]);
    expect(h.warn).toHaveBeenCalledWith('当前账号没有访问该工作台的权限，已返回首页');
    expect(h.acknowledged).toEqual(['3']);
  });

  it('shows an error when navigation fails and acknowledges anyway', async () => {
    const h = harness();
    h.navigate.mockImplementationOnce(() => {
      throw new Error('router gone');
    });
    h.controller.start();
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    h.queue('4', 'open-home');
    await flush();
    expect(h.error).toHaveBeenCalledWith('无法打开任务栏菜单指定的页面，请稍后重试');
    expect(h.acknowledged).toEqual(['4']);
  });

  it('ignores an id that was handled, is waiting or malformed', async () => {
    const h = harness();
    h.controller.start();
    h.queue('5', 'open-home');
    h.queue('5', 'open-quotes');
    h.queue('x', 'open-home');
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    await flush();
    h.queue('5', 'open-home');
    await flush();
    expect(h.navigations.map(([path]) => path)).toEqual(['/home']);
  });

  it('keeps the last 32 handled ids', async () => {
    const h = harness();
    h.controller.start();
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    for (let id = 1; id <= 33; id += 1) {
      h.queue(String(id), 'open-home');
      await flush();
    }
    h.queue('2', 'open-home');
    await flush();
    expect(h.navigate).toHaveBeenCalledTimes(33);
    h.queue('1', 'open-home');
    await flush();
    expect(h.navigate).toHaveBeenCalledTimes(34);
  });

  it('drops the waiting action and clears the queue when the user changes', async () => {
    const h = harness();
    h.controller.start();
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    await flush();
    h.controller.updateAccess({ userId: '7', permissions: set(['*'], 'loading') });
    h.queue('9', 'open-home');
    h.controller.updateAccess({ userId: '8', permissions: set(['*']) });
    await flush();
    expect(h.calls('clear_pending_windows_jump_list_action')).toBe(1);
    expect(h.navigate).not.toHaveBeenCalled();
    h.queue('9', 'open-home');
    await flush();
    expect(h.navigate).not.toHaveBeenCalled();
  });

  it('ignores events after stop', async () => {
    const h = harness();
    h.controller.start();
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    h.controller.stop();
    h.queue('1', 'open-home');
    await flush();
    expect(h.navigate).not.toHaveBeenCalled();
  });

  it('sends the task list one call at a time, only when it changed', async () => {
    let release: () => void = () => {};
    const h = harness({
      replace: () => new Promise<null>((resolve) => (release = () => resolve(null))),
    });
    h.controller.updateAccess({ userId: null, permissions: set([], 'idle') });
    h.controller.updateAccess({ userId: '7', permissions: set(['audit.read']) });
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    await flush();
    expect(h.replaced).toEqual([[]]);
    release();
    await flush();
    expect(h.replaced).toHaveLength(2);
    expect(h.replaced[1]).toContain('open-acceptance');
    release();
    h.controller.updateAccess({ userId: '7', permissions: set(['*']) });
    await flush();
    expect(h.replaced).toHaveLength(2);
  });

  it('sends a list again after it failed', async () => {
    const h = harness({ replace: async () => Promise.reject(new Error('shell refused')) });
    h.controller.updateAccess({ userId: '7', permissions: set(['audit.read']) });
    await flush();
    h.controller.updateAccess({ userId: '7', permissions: set(['audit.read']) });
    await flush();
    expect(h.replaced).toEqual([
      ['open-home', 'open-audit-logs'],
      ['open-home', 'open-audit-logs'],
    ]);
    expect(h.log).toHaveBeenCalledWith('windows-jump-list-replace', expect.any(Error));
  });
});
