// Time from opening the all-orders route to the order table showing 50 rows, in the real app
// against a devapi with the bench store (KROV_DEVAPI_BENCH_ORDERS, passed on to the devapi;
// KROV_BENCH_DATA_DIR names a store seeded before). Prints figures only.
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

function median(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!.toFixed(0);
}

async function signedInToken(origin: string): Promise<string> {
  const reply = await fetch(`${origin}/admin/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email: 'admin@krov.local', password: DEMO_PASSWORD }),
  });
  const body = (await reply.json()) as { token?: string; data?: { token?: string } };
  return body.token ?? body.data?.token ?? '';
}

async function main(): Promise<void> {
  // A store the caller seeded already (bench/orders.sh passes its own): seeding the bench
  // orders takes longer than a start may.
  const seeded = process.env.KROV_BENCH_DATA_DIR;
  const api = await startDevApi({ args: seeded ? [`--data-dir=${seeded}`] : [] });
  const host = await launchHost({ args: api.hostArgs });
  try {
    await host.mapWindows();
    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
    const timings: number[] = [];
    const toTwenty: number[] = [];
    const toFifty: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      await host.run('main', 'location.hash = "#/home";');
      const started = performance.now();
      await host.run('main', 'location.hash = "#/order-operations/orders";');
      await waitFor('20 rows', () => rowsShown(host).then((n) => (n >= 20 ? true : undefined)));
      const twenty = performance.now();
      await host.click('main', '[role=combobox][aria-label="每页"]');
      await clickText(host, 'main', '[role=option]', '50 条');
      const switched = performance.now();
      await waitFor('50 rows', () => rowsShown(host).then((n) => (n >= 50 ? true : undefined)));
      const done = performance.now();
      timings.push(done - started);
      toTwenty.push(twenty - started);
      toFifty.push(done - switched);
    }
    // The same page of 50 asked of the devapi alone: the rest of the switch is the console's
    // (request pipeline, sealing, rendering) and the polling of this driver.
    const token = await signedInToken(api.origin);
    const alone: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      const started = performance.now();
      const reply = await fetch(`${api.origin}/esports/v1/orders?page=1&pageSize=50`, {
        headers: { Authorization: `Bearer ${token}` },
      });
      await reply.arrayBuffer();
      alone.push(performance.now() - started);
    }
    console.log(
      `route to 50 rows: median ${median(timings)} ms, runs ${timings.map((t) => t.toFixed(0)).join(' ')}`,
    );
    console.log(
      `  route to 20 rows: median ${median(toTwenty)} ms; page size 50 chosen to 50 rows: median ${median(toFifty)} ms; the page of 50 from the devapi alone: median ${median(alone)} ms`,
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
