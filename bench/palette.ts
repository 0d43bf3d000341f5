// Time from Ctrl+K to the command palette laid out, and from a keystroke to the filtered list
// laid out, measured inside the main window with every route entry (the super administrator).
// "Laid out": the DOM holds the result and a forced layout has run; under Xvfb the next
// animation frame comes up to a second later, which would measure the display, not the
// console. The palette stays built once the shell is idle and is then only shown and hidden, so
// "open" is the field shown and focused. Figures only; the aim is one frame (16 ms).
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost } from '../e2e/lib/host';
import { DEMO_PASSWORD, signIn, waitForHome } from '../e2e/signInFlow';

const ROUNDS = 20;

// Runs in the page: opens and closes the palette, then types single keys into it.
const MEASURE = `
  const [rounds] = input;
  const frame = () => document.body.offsetHeight;
  const until = async (test) => {
    const deadline = performance.now() + 5000;
    while (!test()) {
      if (performance.now() > deadline) throw new Error('the palette did not change');
      await new Promise((done) => setTimeout(done, 0));
    }
  };
  const ctrlK = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
  const field = () => document.querySelector('[cmdk-input]');
  const shown = () => {
    const el = field();
    return el !== null && getComputedStyle(el).visibility === 'visible' && document.activeElement === el;
  };
  const setText = (el, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const options = () => document.querySelectorAll('[cmdk-item]').length;
  const open = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    ctrlK();
    await until(() => shown() && options() > 0);
    frame();
    open.push(performance.now() - start);
    ctrlK();
    await until(() => !shown());
    frame();
  }
  ctrlK();
  await until(shown);
  const all = options();
  const keys = [];
  const queries = ['d', 'dd', 'ddg', 'ddgl', 'j', 'js', 'jsp', 'x', 't', 'p'];
  for (let i = 0; i < rounds; i += 1) {
    for (const query of queries) {
      setText(field(), '');
      await until(() => options() === all);
      frame();
      const start = performance.now();
      setText(field(), query);
      await until(() => options() !== all);
      frame();
      keys.push(performance.now() - start);
    }
  }
  ctrlK();
  return { open, keys, entries: all };
`;

const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function main(): Promise<void> {
  const api = await startDevApi();
  const host = await launchHost({ args: api.hostArgs });
  try {
    await host.mapWindows();
    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
    const result = await host.runAsync<{ open: number[]; keys: number[]; entries: number }>(
      'main',
      MEASURE,
      ROUNDS,
    );
    const line = (what: string, values: number[]) =>
      console.log(
        `${what}: median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (${values.length} runs)`,
      );
    console.log(`palette entries with every permission: ${result.entries}`);
    line('Ctrl+K to palette laid out', result.open);
    line('keystroke to filtered list laid out', result.keys);
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
