// The main window's jump-list controller, bound to the host, the route table, the session and
// the permission set of this window.
import { logDiagnostic } from '@/core/diagnostics';
import { getHost } from '@/core/host';
import { permissionStore, sessionStore } from '@/core/session/singletons';
import { ROUTES } from '@/core/shell/routeTable';
import { message } from '@/core/ui/message';
import { JumpListController, type NavigateOptions } from './controller';

function currentAccess() {
  const id = sessionStore.currentSession()?.user.id;
  return {
    userId: id === undefined || id === null ? null : String(id),
    permissions: permissionStore.current(),
  };
}

/**
 * Starts the controller in the main window (elsewhere it does nothing) and returns the function
 * that stops it. `navigate` is the router's, e.g. `(path, options) => router.navigate(path, options)`.
 */
export function startWindowsJumpList(
  navigate: (path: string, options: NavigateOptions) => void | Promise<void>,
): () => void {
  const host = getHost();
  if (host.label !== 'main') return () => {};
  const controller = new JumpListController({
    host,
    routes: ROUTES,
    navigate,
    warn: (text) => message.warning(text),
    error: (text) => message.error(text),
    log: (source, error) => logDiagnostic(source, error),
  });
  controller.start();
  const update = () => controller.updateAccess(currentAccess());
  const stopSession = sessionStore.subscribe(update);
  const stopPermissions = permissionStore.subscribe(update);
  update();
  return () => {
    stopSession();
    stopPermissions();
    controller.stop();
  };
}
