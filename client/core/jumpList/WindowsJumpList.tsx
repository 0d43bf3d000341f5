// Runs the jump-list controller in the main window while mounted; renders nothing.
import { useEffect, useRef } from 'react';
import { useNavigate } from 'react-router';
import { logDiagnostic } from '@/core/diagnostics';
import { getHost } from '@/core/host';
import { usePermissions, useSession } from '@/core/session/hooks';
import { ROUTES } from '@/core/shell/routeTable';
import { message } from '@/core/ui/message';
import { JumpListController, type JumpListAccess } from './controller';

/** Mount once in the main window, inside the router. */
export function WindowsJumpList() {
  const navigate = useNavigate();
  const session = useSession();
  const permissions = usePermissions();
  const rawId = session?.user.id;
  const userId = rawId === undefined || rawId === null ? null : String(rawId);
  const latestNavigate = useRef(navigate);
  const access = useRef<JumpListAccess>({ userId, permissions });
  const controller = useRef<JumpListController | null>(null);
  const isMain = getHost().label === 'main';

  useEffect(() => {
    latestNavigate.current = navigate;
  });

  useEffect(() => {
    if (!isMain) return;
    // One controller for the window's life, so its handled ids survive a remount.
    controller.current ??= new JumpListController({
      host: getHost(),
      routes: ROUTES,
      navigate: (path, options) => latestNavigate.current(path, options),
      warn: (text) => message.warning(text),
      error: (text) => message.error(text),
      log: (source, error) => logDiagnostic(source, error),
    });
    const running = controller.current;
    running.start();
    running.updateAccess(access.current);
    return () => running.stop();
  }, [isMain]);

  useEffect(() => {
    access.current = { userId, permissions };
    controller.current?.updateAccess(access.current);
  }, [userId, permissions]);

  return null;
}
