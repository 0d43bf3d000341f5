// Time from pressing "登录" to the home screen's cards in the main window, and the resident
// memory of all the app's processes after sign-in. Figures only.
import { readFileSync, readdirSync } from 'node:fs';
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost } from '../e2e/lib/host';
import { DEMO_PASSWORD, retype, waitForHome, waitForSignInForm } from '../e2e/signInFlow';

/** Every process below `root`, with `root` itself. */
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // The process ended meanwhile.
    }
  }
  const out: number[] = [];
  const walk = (pid: number) => {
    out.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return out;
}

function residentKiB(pid: number): number {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m);
    return line ? Number(line[1]) : 0;
  } catch {
    return 0;
  }
}

function hostPid(dataDir: string): number | null {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (args[0]?.endsWith('krov-admin') && args.includes(`--data-dir=${dataDir}`)) {
        return Number(entry);
      }
    } catch {
      // The process ended meanwhile.
    }
  }
  return null;
}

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
    const pid = hostPid(host.dataDir);
    if (pid === null) {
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
