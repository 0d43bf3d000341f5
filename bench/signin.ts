// Time from pressing "登录" to the home screen's cards in the main window, and the resident
// memory of all the app's processes after sign-in. Figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost } from '../e2e/lib/host';
import { processTree, residentKiB } from './lib/procfs';
import { DEMO_PASSWORD, retype, waitForHome, waitForSignInForm } from '../e2e/signInFlow';

async function main(): Promise<void> {
  const api = await startDevApi();
  const host = await launchHost({ args: api.hostArgs });
  try {
    await host.mapWindows();
    await waitForSignInForm(host);
    await retype(host, 'login', 'input[name=account]', 'admin@krov.local');
    await retype(host, 'login', 'input[name=password]', DEMO_PASSWORD);
    const started = performance.now();
    await host.click('login', 'form button[type=submit]');
    await waitForHome(host);
    const elapsed = performance.now() - started;
    // Measured by polling the windows over WebDriver, so it includes up to ~100 ms of polling.
    console.log(`"登录" pressed to home cards shown: ${elapsed.toFixed(0)} ms`);
    const pid = host.pid();
    if (pid === undefined) {
      console.log('resident memory: host process not found');
    } else {
      const pids = processTree(pid);
      const total = pids.reduce((sum, p) => sum + residentKiB(p), 0);
      console.log(
        `resident memory after sign-in: ${(total / 1024).toFixed(1)} MiB in ${pids.length} processes`,
      );
    }
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
