// Figures of the desktop host; printed, never asserted.
import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { launchHost } from '../e2e/lib/host';
import { processTree, residentKiB } from './lib/procfs';
import { buildDir, repoRoot, startChild, tempDir, waitFor } from '../e2e/lib/processes';

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((e) => e.isFile())
    .map((e) => '/' + relative(dir, join(e.parentPath, e.name)));
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] ?? NaN;

/** One start of the real host (no automation): first-render times and idle memory. */
async function startOnce(): Promise<{
  login: number;
  main: number;
  hostMiB: number;
  allMiB: number;
}> {
  const dir = tempDir('krov-bench-host-');
  const child = startChild(join(buildDir(), 'krov-admin'), [`--data-dir=${dir.path}`], {
    KROV_REPORT_STARTUP: '1',
  });
  try {
    const figure = (label: string) => {
      const m = child
        .output()
        .match(new RegExp(`krov-startup: ${label} first render ([\\d.]+) ms`));
      return m ? Number(m[1]) : undefined;
    };
    const login = await waitFor('sign-in first render', () => figure('login'), 120_000);
    const main = await waitFor('main first render', () => figure('main'), 120_000);
    await new Promise((done) => setTimeout(done, 3000));
    const pid = child.process.pid!;
    const allMiB = processTree(pid).reduce((sum, p) => sum + residentKiB(p) / 1024, 0);
    return { login, main, hostMiB: residentKiB(pid) / 1024, allMiB };
  } finally {
    await child.stop();
    dir.remove();
  }
}

async function main() {
  const starts = [];
  for (let i = 0; i < 3; i++) starts.push(await startOnce());
  console.log(
    `start-up to sign-in first render: median ${median(starts.map((s) => s.login)).toFixed(0)} ms (3 starts)`,
  );
  console.log(
    `start-up to main window first render: median ${median(starts.map((s) => s.main)).toFixed(0)} ms`,
  );
  console.log(
    `resident memory at idle, both windows: host ${median(starts.map((s) => s.hostMiB)).toFixed(0)} MiB, ` +
      `with its web processes ${median(starts.map((s) => s.allMiB)).toFixed(0)} MiB`,
  );

  const host = await launchHost();
  try {
    await host.mapWindows();
    await host.waitReady('main');
    const roundTrip = await host.runAsync<number>(
      'main',
      `const n = 300;
       const call = () => fetch('/_host/invoke/get_pending_windows_jump_list_action', { method: 'POST', body: '{}' }).then((r) => r.text());
       for (let i = 0; i < 20; i++) await call();
       const t0 = performance.now();
       for (let i = 0; i < n; i++) await call();
       return (performance.now() - t0) / n;`,
    );
    console.log(`bridge round trip (immediate command, from the page): ${roundTrip.toFixed(2)} ms`);

    // The stored table is made from this folder (the build's KROV_CLIENT_DIST).
    const assets = filesUnder(
      process.env.KROV_CLIENT_DIST ?? join(repoRoot, 'build', 'client-dist'),
    );
    const served = await host.runAsync<{ ms: number; bytes: number; failed: number }>(
      'main',
      `const [paths] = input;
       let bytes = 0, failed = 0;
       const t0 = performance.now();
       for (const p of paths) {
         const r = await fetch(p, { cache: 'no-store' });
         if (!r.ok) failed++;
         bytes += (await r.arrayBuffer()).byteLength;
       }
       return { ms: performance.now() - t0, bytes, failed };`,
      assets,
    );
    console.log(
      `serving every stored asset once: ${assets.length} files, ${(served.bytes / 1024).toFixed(0)} KiB ` +
        `in ${served.ms.toFixed(0)} ms${served.failed ? ` (${served.failed} failed)` : ''}`,
    );
  } finally {
    await host.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
