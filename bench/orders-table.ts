// Time from opening the all-orders route to the order table showing 50 rows, in the real app
// against a devapi with the bench store (KROV_DEVAPI_BENCH_ORDERS, passed on to the devapi).
// Prints figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost, type HostSession } from '../e2e/lib/host';
import { waitFor } from '../e2e/lib/processes';
import { clickText, DEMO_PASSWORD, signIn, waitForHome } from '../e2e/signInFlow';

const RUNS = 5;

async function rowsShown(host: HostSession): Promise<number> {
  return host.run<number>(
    'main',
    'return document.querySelectorAll(\'table[aria-label="订单列表"] tbody tr[data-order-no]\').length;',
  );
}

async function main(): Promise<void> {
  const api = await startDevApi();
  const host = await launchHost({ args: api.hostArgs });
  try {
    await host.mapWindows();
    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
    const timings: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      await host.run('main', 'location.hash = "#/home";');
      const started = performance.now();
      await host.run('main', 'location.hash = "#/order-operations/orders";');
      await waitFor('20 rows', () => rowsShown(host).then((n) => (n >= 20 ? true : undefined)));
      await host.click('main', '[role=combobox][aria-label="每页"]');
      await clickText(host, 'main', '[role=option]', '50 条');
      await waitFor('50 rows', () => rowsShown(host).then((n) => (n >= 50 ? true : undefined)));
      timings.push(performance.now() - started);
    }
    timings.sort((a, b) => a - b);
    console.log(
      `route to 50 rows: median ${timings[Math.floor(RUNS / 2)]!.toFixed(0)} ms, runs ${timings.map((t) => t.toFixed(0)).join(' ')}`,
    );
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
