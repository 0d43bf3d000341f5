// Main-window side of the taskbar jump list: keeps the tasks in line with the operator's
// permissions and turns queued actions (from a second launch) into navigation, one at a time.
import type { Host } from '@/core/host';
import type { PermissionSet } from '@/core/session/permissions';
import type { RouteEntry } from '@/core/shell/routeTable';
import {
  jumpListRoutes,
  JUMP_LIST_QUEUED_EVENT,
  parseQueuedAction,
  passesJumpListRule,
  wantedTasks,
  type QueuedAction,
} from './actions';
import { pathTo } from '@/core/shell/routeTable';

export const HANDLED_MEMORY = 32;
export const HOME_PATH = pathTo('/home');
export const NO_ACCESS_WARNING = '当前账号没有访问该工作台的权限，已返回首页';
export const NAVIGATION_FAILED = '无法打开任务栏菜单指定的页面，请稍后重试';
export const INVALID_SEARCH_REQUEST = '桌面订单搜索请求标识无效';
export const FOCUS_ORDER_SEARCH = 'focus-order-search';

export interface JumpListAccess {
  readonly userId: string | null;
  readonly permissions: PermissionSet;
}

export interface NavigateOptions {
  replace?: boolean;
  state?: unknown;
}

export interface JumpListControllerDeps {
  host: Pick<Host, 'invoke' | 'listen'>;
  routes: readonly RouteEntry[];
  /** May throw or reject when the route cannot be opened. */
  navigate(path: string, options: NavigateOptions): void | Promise<void>;
  warn(text: string): void;
  error(text: string): void;
  /** Diagnostics log; failures here are never shown to the operator. */
  log(source: string, error: unknown): void;
}

/** The navigation state that asks the order workbench to focus its search field. */
export function orderSearchState(requestId: string) {
  if (!/^[A-Za-z0-9:._-]{1,128}$/.test(requestId)) throw new Error(INVALID_SEARCH_REQUEST);
  return { desktopOrderSearchIntent: { intent: FOCUS_ORDER_SEARCH, requestId } };
}

export class JumpListController {
  private access: JumpListAccess | null = null;
  private lastUserId: string | null = null;
  private waiting: QueuedAction | null = null;
  private processingId: string | null = null;
  private readonly handled: string[] = [];
  private unlisten: (() => void) | null = null;
  private stopped = false;
  private wanted: readonly string[] = [];
  private lastSentKey: string | null = null;
  private syncing = false;

  constructor(private readonly deps: JumpListControllerDeps) {}

  start(): void {
    this.stopped = false;
    try {
      this.unlisten = this.deps.host.listen(JUMP_LIST_QUEUED_EVENT, (payload) => {
        const action = parseQueuedAction(payload);
        if (action) this.enqueue(action);
      });
    } catch (error) {
      this.deps.log('windows-jump-list-listen', error);
    }
    this.deps.host.invoke('get_pending_windows_jump_list_action', {}).then(
      (pending) => {
        const action = parseQueuedAction(pending);
        if (action) this.enqueue(action);
      },
      (error: unknown) => this.deps.log('windows-jump-list-pending', error),
    );
  }

  stop(): void {
    this.stopped = true;
    this.unlisten?.();
    this.unlisten = null;
  }

  /** Call whenever the session's user or the permission set changes. */
  updateAccess(access: JumpListAccess): void {
    if (this.stopped) return;
    if (this.lastUserId !== null && access.userId !== this.lastUserId) {
      // Another operator (or none): an action queued for the previous one is void.
      if (this.waiting) this.remember(this.waiting.id);
      this.waiting = null;
      this.deps.host
        .invoke('clear_pending_windows_jump_list_action', {})
        .catch((error: unknown) => this.deps.log('windows-jump-list-clear-pending', error));
    }
    this.lastUserId = access.userId;
    this.access = access;
    this.syncTasks();
    void this.process();
  }

  private ready(): boolean {
    return this.access?.userId != null && this.access.permissions.status === 'ready';
  }

  private enqueue(action: QueuedAction): void {
    if (this.stopped) return;
    if (
      action.id === this.processingId ||
      this.handled.includes(action.id) ||
      action.id === this.waiting?.id
    ) {
      return;
    }
    this.waiting = action;
    void this.process();
  }

  private async process(): Promise<void> {
    if (this.stopped || this.processingId !== null || !this.ready()) return;
    const action = this.waiting;
    const access = this.access;
    if (!action || !access) return;
    this.waiting = null;
    this.processingId = action.id;
    try {
      const route = jumpListRoutes(this.deps.routes).find(
        (r) => r.windowsJumpList.id === action.action,
      );
      if (route && !passesJumpListRule(route, access.permissions)) {
        await this.deps.navigate(HOME_PATH, { replace: true });
        this.deps.warn(NO_ACCESS_WARNING);
      } else {
        try {
          if (!route) throw new Error(`no route for ${action.action}`);
          const state =
            route.windowsJumpList.navigationIntent === FOCUS_ORDER_SEARCH
              ? orderSearchState(action.id)
              : undefined;
          await this.deps.navigate(route.path, state === undefined ? {} : { state });
        } catch (error) {
          this.deps.log('windows-jump-list-navigate', error);
          this.deps.error(NAVIGATION_FAILED);
        }
      }
    } catch (error) {
      this.deps.log('windows-jump-list-navigate', error);
    }
    try {
      await this.deps.host.invoke('acknowledge_windows_jump_list_action', { id: action.id });
    } catch (error) {
      this.deps.log('windows-jump-list-acknowledge', error);
    }
    this.remember(action.id);
    this.processingId = null;
    void this.process();
  }

  private remember(id: string): void {
    this.handled.push(id);
    if (this.handled.length > HANDLED_MEMORY) this.handled.shift();
  }

  private syncTasks(): void {
    const access = this.access;
    this.wanted = access && this.ready() ? wantedTasks(this.deps.routes, access.permissions) : [];
    if (!this.syncing) void this.runSync();
  }

  /** Sends the wanted list whenever it differs from the last one sent, one call at a time. */
  private async runSync(): Promise<void> {
    this.syncing = true;
    try {
      for (;;) {
        const list = [...this.wanted];
        const key = list.join('\u0000');
        if (key === this.lastSentKey) return;
        this.lastSentKey = key;
        try {
          await this.deps.host.invoke('replace_windows_jump_list_tasks', { actions: list });
        } catch (error) {
          // Forget it so that the next change sends the list again.
          if (this.lastSentKey === key) this.lastSentKey = null;
          this.deps.log('windows-jump-list-replace', error);
          return;
        }
      }
    } finally {
      this.syncing = false;
    }
  }
}
