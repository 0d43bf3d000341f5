// Time from choosing "派单" on a pending order to "目标打手" listing every provider, in the real
// app against a devapi with the bench providers (KROV_DEVAPI_BENCH_PROVIDERS, passed on to the
// devapi). The list draws only the options in view, each knowing its place among all, so
// "listing all" is: the list is open over every provider and its last one shows once scrolled
// to the end. The first opening reads every page; later ones draw the window's cached list.
// Prints figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost, type HostSession } from '../e2e/lib/host';
import { waitFor } from '../e2e/lib/processes';
import { clickText, DEMO_PASSWORD, signIn, waitForHome } from '../e2e/signInFlow';

const RUNS = 5;

// The open list of the dialog's "目标打手" (the command palette keeps a listbox of its own).
const TARGET_LIST = `const combo = document.querySelector('[role=dialog] [role=combobox]');
  const list = combo && document.getElementById(combo.getAttribute('aria-controls') ?? '');`;

// The list's size as its options tell it (aria-setsize once windowed, else the drawn count).
const listedCount = (host: HostSession) =>
  host.run<number>(
    'main',
    `${TARGET_LIST}
     if (!list) return 0;
     const options = list.querySelectorAll('[role=option]');
     return Number(options[0]?.getAttribute('aria-setsize') ?? options.length);`,
  );

// Scrolls the open list to its end; true once the last option is drawn.
const lastShown = (host: HostSession, total: number) =>
  host.run<boolean>(
    'main',
    `${TARGET_LIST}
     if (!list) return false;
     list.scrollTop = list.scrollHeight;
     const options = [...list.querySelectorAll('[role=option]')];
     return options.some((o) => Number(o.getAttribute('aria-posinset') ?? 0) === arguments[0])
       || (options.length === arguments[0] && !options[0]?.hasAttribute('aria-setsize'));`,
    total,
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
    const opened: number[] = [];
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
        () => listedCount(host).then((n) => (n >= total ? true : undefined)),
        120_000,
      );
      opened.push(performance.now() - started);
      await waitFor(
        'the last option',
        () => lastShown(host, total).then((ok) => (ok ? true : undefined)),
        120_000,
      );
      timings.push(performance.now() - started);
      await host.run(
        'main',
        'document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));',
      );
      await clickText(host, 'main', '[role=dialog] button', '取消');
    }
    const report = (what: string, runs: number[]) => {
      const [first, ...cached] = runs;
      const sorted = [...cached].sort((a, b) => a - b);
      console.log(
        `"派单" to ${what}: first ${first!.toFixed(0)} ms (reads every page), cached median ${sorted[Math.floor(sorted.length / 2)]!.toFixed(0)} ms, runs ${runs.map((t) => t.toFixed(0)).join(' ')}`,
      );
    };
    report(`"目标打手" open over ${total} options`, opened);
    report(`the last of ${total} options shown`, timings);
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
