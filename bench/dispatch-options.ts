// Time from choosing "派单" on a pending order to "目标打手" listing every provider, in the real
// app against a devapi with the bench providers (KROV_DEVAPI_BENCH_PROVIDERS, passed on to the
// devapi). The first opening reads every page; later ones draw the window's cached list.
// Prints figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost, type HostSession } from '../e2e/lib/host';
import { waitFor } from '../e2e/lib/processes';
import { clickText, DEMO_PASSWORD, signIn, waitForHome } from '../e2e/signInFlow';

const RUNS = 5;

const optionCount = (host: HostSession) =>
  host.run<number>(
    'main',
    'return document.querySelectorAll("[role=listbox] [role=option]").length;',
  );

async function main(): Promise<void> {
  const api = await startDevApi();
  const host = await launchHost({ args: api.hostArgs });
  try {
    const [{ total }] = (await api.readStore<{ total: number }>(
      'SELECT COUNT(*) AS total FROM service_providers',
    )) as [{ total: number }];
    const [{ order_no: orderNo }] = (await api.readStore<{ order_no: string }>(
      `SELECT order_no FROM orders WHERE status = 'PENDING_ASSIGNMENT' ORDER BY id LIMIT 1`,
    )) as [{ order_no: string }];
    await host.mapWindows();
    await signIn(host, 'dispatcher@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
    const timings: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      await host.run('main', 'location.hash = "#/order-operations/orders/views/pending";');
      await waitFor('the row', () =>
        host
          .run<boolean>(
            'main',
            'return !!document.querySelector(`tr[data-order-no="${arguments[0]}"]`);',
            orderNo,
          )
          .then((found) => (found ? true : undefined)),
      );
      const started = performance.now();
      await clickText(host, 'main', `tr[data-order-no="${orderNo}"] button`, '处理');
      await waitFor('the target select', () =>
        host
          .run<boolean>(
            'main',
            `const combo = [...document.querySelectorAll('[role=dialog] [role=combobox]')][0];
             if (!combo || combo.textContent.includes('正在读取打手列表')) return false;
             combo.click();
             return true;`,
          )
          .then((ok) => (ok ? true : undefined)),
      );
      await waitFor(
        `${total} options`,
        () => optionCount(host).then((n) => (n >= total ? true : undefined)),
        120_000,
      );
      timings.push(performance.now() - started);
      await host.run(
        'main',
        'document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));',
      );
      await clickText(host, 'main', '[role=dialog] button', '取消');
    }
    const [first, ...cached] = timings;
    cached.sort((a, b) => a - b);
    console.log(
      `"派单" to ${total} target options: first ${first!.toFixed(0)} ms (reads every page), cached median ${cached[Math.floor(cached.length / 2)]!.toFixed(0)} ms, runs ${timings.map((t) => t.toFixed(0)).join(' ')}`,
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
