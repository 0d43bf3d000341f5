// Time from opening "角色权限" to the super administrator's full permission tree laid out, and
// from a keystroke in "筛选权限" to the filtered tree laid out, measured inside the main window.
// "Laid out": the DOM holds the result and a forced layout has run (see palette.ts for why not
// the next animation frame). The first opening reads the roles and the catalogue; later ones
// draw from the read cache. Figures only; the keystroke aims at one frame (16 ms).
import { startDevApi } from '../e2e/lib/devapi';
import { launchHost } from '../e2e/lib/host';
import { DEMO_PASSWORD, signIn, waitForHome } from '../e2e/signInFlow';

const ROUNDS = 10;

const MEASURE = `
  const [rounds, catalogueSize] = input;
  const frame = () => document.body.offsetHeight;
  const until = async (test) => {
    const deadline = performance.now() + 10000;
    while (!test()) {
      if (performance.now() > deadline) throw new Error('the role tree did not change');
      await new Promise((done) => setTimeout(done, 0));
    }
  };
  const rows = () => document.querySelectorAll('[aria-label="岗位详情"] li input[type=checkbox]').length;
  const open = [];
  for (let i = 0; i < rounds; i += 1) {
    location.hash = '#/home';
    await until(() => rows() === 0);
    frame();
    const start = performance.now();
    location.hash = '#/system-management/role-permissions';
    await until(() => rows() === catalogueSize);
    frame();
    open.push(performance.now() - start);
  }
  const field = document.querySelector('input[aria-label="筛选权限"]');
  const setText = (text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const keys = [];
  const queries = ['o', 'or', 'ord', '订', '订单', 'c', 'co', 'con', 'x', 'se'];
  for (let i = 0; i < rounds; i += 1) {
    for (const query of queries) {
      setText('');
      await until(() => rows() === catalogueSize);
      frame();
      const start = performance.now();
      setText(query);
      await until(() => rows() !== catalogueSize);
      frame();
      keys.push(performance.now() - start);
    }
  }
  setText('');
  return { open, keys };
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
    const catalogue = await fetch(`${api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'admin@krov.local', password: DEMO_PASSWORD }),
    })
      .then((reply) => reply.json() as Promise<{ data: { token: string } }>)
      .then(({ data }) =>
        fetch(`${api.origin}/esports/v1/rbac/permissions`, {
          headers: { authorization: `Bearer ${data.token}` },
        }),
      )
      .then((reply) => reply.json() as Promise<{ data: { permissions: unknown[] } }>);
    const size = catalogue.data.permissions.length;
    const result = await host.runAsync<{ open: number[]; keys: number[] }>(
      'main',
      MEASURE,
      ROUNDS,
      size,
    );
    const line = (what: string, values: number[]) =>
      console.log(
        `${what}: median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (${values.length} runs)`,
      );
    console.log(`permissions in the super administrator's tree: ${size}`);
    console.log(
      `first opening of 角色权限 to the full tree laid out: ${result.open[0]!.toFixed(1)} ms`,
    );
    line('opening 角色权限 from the read cache to the full tree laid out', result.open.slice(1));
    line('keystroke in 筛选权限 to the filtered tree laid out', result.keys);
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
