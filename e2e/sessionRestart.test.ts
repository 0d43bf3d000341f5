// Whether a sign-in outlives the application: only when the operator asked to be remembered.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDevApi, type DevApi } from './lib/devapi';
import { launchHost, type HostSession } from './lib/host';
import { tempDir, waitFor } from './lib/processes';
import {
  DEMO_PASSWORD,
  isVisible,
  signIn,
  signOut,
  waitForHome,
  waitForSignInForm,
} from './signInFlow';

describe('a sign-in across a restart of the application', () => {
  let api: DevApi;

  beforeAll(async () => {
    api = await startDevApi();
  });
  afterAll(async () => {
    await api?.stop();
  });

  it.each([
    ['without "记住密码" ends with the application', false],
    ['with "记住密码" is restored straight into the main window', true],
  ])('a session signed in %s', async (_name, remember) => {
    const data = tempDir('krov-e2e-restart-');
    let host: HostSession | undefined;
    try {
      host = await launchHost({ args: api.hostArgs, dataDir: data.path });
      await host.mapWindows();
      await signIn(host, 'finance@krov.local', DEMO_PASSWORD, remember);
      await waitForHome(host);
      await host.close();

      host = await launchHost({ args: api.hostArgs, dataDir: data.path });
      await host.mapWindows();
      if (remember) {
        await waitForHome(host);
        await signOut(host);
      } else {
        // The session check is over once the forms show; the main window stayed hidden.
        await waitForSignInForm(host);
        expect(await isVisible(host, 'main')).toBe(false);
        const phase = await waitFor('a settled sign-in window', () =>
          host!
            .run<string | null>(
              'login',
              'return document.querySelector("[data-login-phase]")?.dataset.loginPhase ?? null;',
            )
            .then((p) => p ?? undefined),
        );
        expect(phase).toBe('idle');
      }
    } finally {
      await host?.close();
      data.remove();
    }
  });
});
