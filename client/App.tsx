import { QueryClientProvider } from '@tanstack/react-query';
import { useState } from 'react';
import { createHashRouter, Navigate, RouterProvider } from 'react-router';
import { installGlobalDiagnostics, logDiagnostic } from './core/diagnostics';
import { sharedDictionaries } from './core/dictionaries';
import { getHost } from './core/host';
import {
  accounts,
  clearReadCache,
  permissionStore,
  sessionStore,
  windowQueryClient,
} from './core/session';
import { startMainWindowSession } from './core/session/windowSession';
import { createMainWindowRouter } from './core/shell/mainRouter';
import { provideOrderLookup } from './core/shell/palette';
import { LOGIN_PATH } from './core/shell/routeTable';
import { startTheme } from './core/shell/theme';
import { MessageViewport } from './core/ui/message';
import { LoginWindow, startLoginWindow } from './pages/login';
import { SCREENS } from './screens';

let started = false;

/** Per-window start-up, once, before anything is drawn. */
function startWindow(): void {
  if (started) return;
  started = true;
  installGlobalDiagnostics();
  startTheme();
  if (getHost().label !== 'main') return;
  provideOrderLookup((orderNo) =>
    import('./orders').then((orders) => orders.findOrderByNumber(orderNo)),
  );
  void import('./orders').then((orders) => orders.startWindowChatNotifications());
  // The main window answers hand-over probes from the moment it starts.
  startMainWindowSession({
    host: getHost(),
    sessions: sessionStore,
    permissions: permissionStore,
    accounts,
    dictionaries: sharedDictionaries,
    clearReadCache,
    log: (tag, error) => logDiagnostic(tag, error),
  });
}

function MainWindowApp() {
  const [router] = useState(() => createMainWindowRouter(SCREENS));
  // Moves between screens are drawn at once, the loading state of a screen whose code is still
  // arriving included. As a transition, a move waiting on that code could be overtaken by the
  // same address opened again, leaving a redirecting screen mounted with nothing drawn.
  return <RouterProvider router={router} useTransitions={false} />;
}

function LoginWindowApp() {
  const [controller] = useState(startLoginWindow);
  const [router] = useState(() =>
    createHashRouter([
      { path: LOGIN_PATH, element: <LoginWindow controller={controller} /> },
      { path: '*', element: <Navigate to={LOGIN_PATH} replace /> },
    ]),
  );
  return <RouterProvider router={router} />;
}

export function App() {
  startWindow();
  return (
    <QueryClientProvider client={windowQueryClient()}>
      {getHost().label === 'main' ? <MainWindowApp /> : <LoginWindowApp />}
      <MessageViewport />
    </QueryClientProvider>
  );
}
