// The product catalog under a large catalog: devapi p50/p99 of the game and package lists and
// of saving a 1 000-node attribute tree, then in the real app the time from opening the
// packages route to the editor's attribute picker listing every node of 50 games, and one
// workbench search keystroke over the 1 000 nodes. Prints figures only.
import { randomUUID } from 'node:crypto';
import { at, startDevapi, type Reply } from '../devapi/tests/http/lib/devapi';
import { launchHost } from '../e2e/lib/host';
import { waitFor } from '../e2e/lib/processes';
import { clickText, DEMO_PASSWORD, signIn, waitForHome, waitForText } from '../e2e/signInFlow';

const GAMES = 50;
const ROOTS = 40;
const CHILDREN = 24; // 40 roots × (1 + 24) = 1 000 nodes
const READS = 100;
const SAVES = 20;
const UI_RUNS = 5;

interface TreeNode {
  documentId: string;
  children: TreeNode[];
  options: unknown[];
  serviceTypes: { documentId: string }[];
  icon: { documentId: string } | null;
  assets: { documentId: string }[];
  [field: string]: unknown;
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))]!;
};
const figures = (what: string, values: number[]) =>
  console.log(
    `${what}: p50 ${percentile(values, 50).toFixed(1)} ms, p99 ${percentile(values, 99).toFixed(1)} ms (${values.length} runs)`,
  );

// A node read back, as the save takes it again: ids kept, files and types by id.
function asPayload(node: TreeNode): Record<string, unknown> {
  const { icon, assets, serviceTypes, children, options, ...rest } = node;
  return {
    ...rest,
    iconFileId: icon?.documentId ?? null,
    assetFileIds: assets.map((a) => a.documentId),
    serviceTypeIds: serviceTypes.map((t) => t.documentId),
    options,
    children: children.map(asPayload),
  };
}

function newTree(): Record<string, unknown>[] {
  const node = (code: string, name: string, sortOrder: number, mode: string) => ({
    clientKey: `attribute-${randomUUID()}`,
    code,
    name,
    description: null,
    iconFileId: null,
    assetFileIds: [],
    selectionMode: mode,
    requiredOnCustomOrder: false,
    matchingBehavior: 'INFORMATIONAL',
    status: 'ENABLED',
    sortOrder,
    serviceTypeIds: [],
    options: [],
  });
  return Array.from({ length: ROOTS }, (_, r) => ({
    ...node(`zone_${r}`, `压测区域 ${r}`, r, 'GROUP'),
    moveToRoot: true,
    children: Array.from({ length: CHILDREN }, (_, c) => ({
      ...node(`map_${r}_${c}`, `压测地图 ${r}-${c}`, c, 'SINGLE'),
      children: [],
    })),
  }));
}

async function main(): Promise<void> {
  const api = await startDevapi();
  const { token } = await api.login('admin@krov.local');
  const call = async (method: string, path: string, body?: unknown): Promise<Reply> => {
    const reply = await api.call(method, path, {
      token,
      body,
      headers: method === 'GET' ? {} : { 'idempotency-key': randomUUID() },
    });
    if (reply.status !== 200) throw new Error(`${method} ${path}: ${reply.status} ${reply.text}`);
    return reply;
  };
  const timed = async (method: string, path: string, body?: unknown) => {
    const started = performance.now();
    const reply = await call(method, path, body);
    return { reply, ms: performance.now() - started };
  };
  const host = await launchHost({ args: api.hostArgs });
  try {
    const [{ listed }] = (await api.readStore<{ listed: number }>(
      'SELECT COUNT(*) AS listed FROM games',
    )) as [{ listed: number }];
    let benchGameId = '';
    for (let i = listed; i < GAMES; i += 1) {
      const created = await call('POST', '/esports/v1/games', {
        code: `bench-game-${i}`,
        name: `压测游戏 ${i}`,
        sortOrder: 0,
      });
      benchGameId ||= String(at(created.json, 'data.documentId'));
    }
    if (!benchGameId) throw new Error('the catalog already holds the bench games');

    // The 1 000-node tree: created once, then saved whole again against the version read.
    const path = `/esports/v1/games/${encodeURIComponent(benchGameId)}/attribute-tree`;
    let tree = at(
      (
        await call('POST', `${path}/batch`, {
          expectedVersion: at((await call('GET', path)).json, 'data.configVersion'),
          nodes: newTree(),
          optionLinks: [],
        })
      ).json,
      'data',
    ) as { nodes: TreeNode[]; configVersion: number; optionLinks: unknown };
    const saves: number[] = [];
    for (let run = 0; run < SAVES; run += 1) {
      const { reply, ms } = await timed('POST', `${path}/batch`, {
        expectedVersion: tree.configVersion,
        nodes: tree.nodes.map(asPayload),
        optionLinks: tree.optionLinks,
      });
      saves.push(ms);
      tree = at(reply.json, 'data') as typeof tree;
    }
    const gameReads: number[] = [];
    const packageReads: number[] = [];
    for (let run = 0; run < READS; run += 1) {
      gameReads.push((await timed('GET', '/esports/v1/games?page=1&pageSize=100')).ms);
      packageReads.push((await timed('GET', '/esports/v1/packages?page=1&pageSize=12')).ms);
    }
    figures('devapi game list (pageSize 100)', gameReads);
    figures('devapi package list (pageSize 12)', packageReads);
    figures(`devapi tree save of ${ROOTS * (1 + CHILDREN)} nodes`, saves);

    const [{ nodes }] = (await api.readStore<{ nodes: number }>(
      `SELECT COUNT(*) AS nodes FROM attribute_nodes n JOIN games g ON g.id = n.game_id
       WHERE g.id IN (SELECT id FROM games ORDER BY sort_order, id LIMIT 100)`,
    )) as [{ nodes: number }];
    await host.mapWindows();
    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
    const pickerCount = () =>
      host.run<number>(
        'main',
        `return document.querySelectorAll('[role=dialog] [role=group][aria-label="关联游戏属性"] input[type=checkbox]').length;`,
      );
    const opened: number[] = [];
    for (let run = 0; run < UI_RUNS; run += 1) {
      await host.run('main', 'location.hash = "#/product-management";');
      await waitForText(host, 'main', '新增游戏商品');
      const started = performance.now();
      await host.run('main', 'location.hash = "#/product-management/packages";');
      await clickText(host, 'main', 'button', '新增套餐');
      await waitFor(
        `${nodes} attribute choices`,
        () => pickerCount().then((n) => (n >= nodes ? true : undefined)),
        120_000,
      );
      opened.push(performance.now() - started);
      await clickText(host, 'main', '[role=dialog] button', '取消');
    }
    const [first, ...later] = opened;
    console.log(
      `console packages route to the attribute picker over ${GAMES} games (${nodes} nodes): first ${first!.toFixed(0)} ms, later median ${percentile(later, 50).toFixed(0)} ms`,
    );

    // One keystroke in the workbench search, timed in the page until the tree has redrawn.
    await host.run(
      'main',
      'location.hash = "#/product-management/games/" + encodeURIComponent(arguments[0]) + "/attributes";',
      benchGameId,
    );
    await waitForText(host, 'main', '压测地图 39-23');
    const keystrokes: number[] = [];
    for (const text of ['压', '压测地图 1', '9-2', '', 'zone_3', '']) {
      keystrokes.push(
        await host.runAsync<number>(
          'main',
          `const field = document.querySelector('input[aria-label="搜索名称 / 编码 / 服务类型..."]');
           const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
           const started = performance.now();
           set.call(field, input[0]);
           field.dispatchEvent(new Event('input', { bubbles: true }));
           await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
           return performance.now() - started;`,
          text,
        ),
      );
    }
    figures(`console workbench search keystroke over ${ROOTS * (1 + CHILDREN)} nodes`, keystrokes);
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
