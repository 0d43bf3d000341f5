// A second launch with a jump-list argument, handed to the running console, opens the matching
// workbench in the main window, or home with a warning for an operator without access.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { buildDir, startChild, waitFor } from './lib/processes';
import {
  DEMO_PASSWORD,
  signIn,
  signOut,
  waitForHome,
  waitForText,
  waitVisible,
} from './signInFlow';

const QUOTES_ROUTE = '/order-operations/quotes';
const ORDERS_ROUTE = '/order-operations/orders';

describe('jump-list hand-over from a second launch', () => {
  const app = appAgainstDevApi({ hostArgs: ['--dev-single-instance'] });

  async function route(): Promise<string> {
    return app.host.run<string>('main', 'return location.hash.replace(/^#/, "").split("?")[0];');
  }

  async function launchAgain(action: string): Promise<void> {
    const second = startChild(join(buildDir(), 'krov-admin'), [
      `--data-dir=${app.host.dataDir}`,
      `--krov-jump-list=${action}`,
    ]);
    const code = await Promise.race([
      second.exited,
      new Promise<'running'>((done) => setTimeout(() => done('running'), 30_000)),
    ]);
    if (code === 'running') await second.stop();
    expect(code, `the second launch should hand over and end: ${second.output()}`).toBe(0);
  }

  it('opens the quote workbench for an operator with the permission', async () => {
    await signIn(app.host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(app.host);
    expect(await route()).toBe('/home');

    await launchAgain('open-quotes');
    await waitFor('the quote workbench', async () =>
      (await route()) === QUOTES_ROUTE ? true : undefined,
    );
    // Acknowledged: nothing is left waiting in the host's queue.
    const pending = await app.host.bridge('main', 'invoke/get_pending_windows_jump_list_action');
    expect(pending.status, pending.body).toBe(200);
    expect(JSON.parse(pending.body)).toBeNull();
  });

  it('opens all orders with the order number field focused for "search-orders"', async () => {
    await launchAgain('search-orders');
    await waitFor('the focused order number field', async () =>
      (await route()) === ORDERS_ROUTE &&
      (await app.host.run<string | null>('main', 'return document.activeElement?.id ?? null;')) ===
        'orders-keyword'
        ? true
        : undefined,
    );
  });

  it('returns an operator without the permission to home with a warning', async () => {
    await signOut(app.host);
    await signIn(app.host, 'support@krov.local', DEMO_PASSWORD);
    await waitVisible(app.host, 'main');
    // Away from home first, so that landing there is the hand-over's doing.
    await app.host.run('main', `location.hash = '#${ORDERS_ROUTE}';`);
    await waitFor('the order list', async () =>
      (await route()) === ORDERS_ROUTE ? true : undefined,
    );

    await launchAgain('open-quotes');
    await waitForText(app.host, 'main', '当前账号没有访问该工作台的权限，已返回首页');
    expect(await route()).toBe('/home');
    const pending = await app.host.bridge('main', 'invoke/get_pending_windows_jump_list_action');
    expect(JSON.parse(pending.body)).toBeNull();
  });
});
