// The configuration editor in the real app: from choosing "订单履约" to its 33 fields drawn
// (every section opened), and one keystroke in its largest list re-validated and drawn again,
// measured in the page up to the next frame. Prints figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost, type HostSession } from '../e2e/lib/host';
import { waitFor } from '../e2e/lib/processes';
import { DEMO_PASSWORD, signIn, waitForHome } from '../e2e/signInFlow';

const RUNS = 5;

const fieldsDrawn = (host: HostSession) =>
  host.run<number>('main', 'return document.querySelectorAll("[data-field]").length;');

async function main(): Promise<void> {
  const api = await startDevApi();
  const host = await launchHost({ args: api.hostArgs });
  try {
    await host.mapWindows();
    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
    const opening: number[] = [];
    const keystroke: number[] = [];
    for (let run = 0; run < RUNS; run += 1) {
      await host.run(
        'main',
        'location.hash = "#/system-management/configuration-domains/management?activeDomain=CATALOG";',
      );
      await waitFor('the catalog editor', () =>
        host
          .run<boolean>(
            'main',
            'return document.body.innerText.includes("生效边界：影响后续商品");',
          )
          .then((shown) => (shown ? true : undefined)),
      );
      const started = performance.now();
      await host.run(
        'main',
        `[...document.querySelectorAll('nav[aria-label="配置域分类"] button')]
           .find((b) => b.textContent.trim() === '订单履约').click();`,
      );
      await waitFor('the sections', () =>
        host
          .run<number>(
            'main',
            `const open = [...document.querySelectorAll('section > button[aria-expanded="false"]')];
             open.forEach((b) => b.click());
             return document.querySelectorAll('section > button').length;`,
          )
          .then((n) => (n === 5 ? true : undefined)),
      );
      await waitFor('33 fields', () =>
        fieldsDrawn(host).then((n) => (n === 33 ? true : undefined)),
      );
      opening.push(performance.now() - started);
      // One keystroke in the largest list: the time from the input event to the next frame.
      keystroke.push(
        await host.run<number>(
          'main',
          `const input = document.querySelector('input[aria-label="进度逾期提醒节点第 1 项"]');
           const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
           return await new Promise((resolve) => {
             const started = performance.now();
             setter.call(input, input.value + '0');
             input.dispatchEvent(new Event('input', { bubbles: true }));
             requestAnimationFrame(() => resolve(performance.now() - started));
           });`,
        ),
      );
    }
    const median = (values: number[]) =>
      [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
    console.log(`choose 订单履约 to 33 fields drawn: median ${median(opening).toFixed(0)} ms`);
    console.log(
      `keystroke in its largest list to the next frame: median ${median(keystroke).toFixed(1)} ms (target 16 ms)`,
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
