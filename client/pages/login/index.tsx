// The sign-in window: its controller wired to the host, the session and the main window.
import { apiOrigin } from '@/core/config';
import { getHost } from '@/core/host';
import {
  fetchDictionariesFromApi,
  loadAllDictionaries,
  sharedDictionaries,
} from '@/core/dictionaries';
import { HANDOFF_EVENTS, handOff, type ReturnToLoginPayload } from '@/core/session/handoff';
import { accounts, clearReadCache, permissionStore, sessionStore } from '@/core/session';
import { startLoginWindowSession } from '@/core/session/windowSession';
import { logDiagnostic } from '@/core/diagnostics';
import { message } from '@/core/ui/message';
import { initialForm } from './initialMode';
import { LoginController, type LoginNotifier } from './loginController';

export { LoginWindow } from './LoginWindow';

const replace = { strategy: 'replace' } as const;
const notify: LoginNotifier = {
  success: (text) => message.success(text, replace),
  warning: (text) => message.warning(text, replace),
  error: (text) => message.error(text, replace),
};

let controller: LoginController | null = null;

/** Creates the window's controller once, starts its listeners and opens it. */
export function startLoginWindow(): LoginController {
  if (controller) return controller;
  const host = getHost();
  const forgetResources = () => {
    permissionStore.reset();
    sharedDictionaries.reset();
    clearReadCache();
  };
  const form = initialForm(window.location.hash);
  controller = new LoginController(
    {
      host,
      apiBaseUrl: apiOrigin(),
      accounts,
      sessions: sessionStore,
      handOff: (session, signal) =>
        handOff(
          {
            host,
            sessions: sessionStore,
            loadPermissionCodes: () => accounts.loadPermissions(),
            loadDictionaries: () => loadAllDictionaries(signal, fetchDictionariesFromApi),
          },
          session,
          signal,
        ),
      forgetResources,
      notify,
    },
    { mode: form.mode, resetToken: form.resetToken, invitationToken: form.invitationToken },
  );
  const current = controller;
  host.listen<ReturnToLoginPayload | null>(HANDOFF_EVENTS.returnToLogin, (payload) => {
    const text = payload && typeof payload.message === 'string' ? payload.message : undefined;
    current.returnedToLogin(text);
  });
  startLoginWindowSession(
    {
      host,
      sessions: sessionStore,
      permissions: permissionStore,
      accounts,
      dictionaries: sharedDictionaries,
      clearReadCache,
      log: (tag, error) => logDiagnostic(tag, error),
    },
    notify.warning,
  );
  current.open();
  return current;
}
