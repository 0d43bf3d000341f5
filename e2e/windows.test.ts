// Closing the main window whatever it shows, and signing in while the main window is gone, in
// the real app against the devapi (reached through a relay that can hold the app's requests).
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDevApi, type DevApi } from './lib/devapi';
import { startHoldingRelay, type HoldingRelay } from './lib/holdingRelay';
import { launchHost, type HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import {
  DEMO_PASSWORD,
  bodyText,
  clickText,
  isVisible,
  signIn,
  waitForHome,
  waitForText,
} from './signInFlow';

const MAIN_TITLE = '^岚澈电竞管理后台$';
const CLOSE_DIALOG = '关闭主窗口？';

function xdotool(...args: string[]): string {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

const mainOnScreen = () => xdotool('search', '--onlyvisible', '--name', MAIN_TITLE);

/** Alt+F4 on the main window: the window manager's close request. */
function requestCloseOfMain(): void {
  const id = mainOnScreen();
  if (!id) throw new Error('the main window is not on screen');
  xdotool('windowactivate', '--sync', id, 'key', 'alt+F4');
}

async function cancelCloseDialog(host: HostSession): Promise<void> {
  await clickText(host, 'main', '[role=dialog] button', '取消');
  await waitFor('the close dialog to go', async () =>
    (await bodyText(host, 'main')).includes(CLOSE_DIALOG) ? undefined : true,
  );
}

/** Home in a shown main window, signing in again if the main window went back to sign-in. */
async function ensureHome(host: HostSession): Promise<void> {
  if (!(await isVisible(host, 'main'))) await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
  await waitForHome(host);
}

describe('main window close and a missing main window', () => {
  let api: DevApi;
  let relay: HoldingRelay;
  let host: HostSession;

  beforeAll(async () => {
    api = await startDevApi();
    relay = await startHoldingRelay(api.origin);
    host = await launchHost({
      args: [`--dev-api-origin=${relay.origin}`, `--dev-trust-cert=${api.certificatePath}`],
    });
    await host.mapWindows();
    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);
  });
  afterAll(async () => {
    await host?.close();
    await relay?.stop();
    await api?.stop();
  });

  it('on the workspace, both the window manager and "关闭主窗口" ask "关闭主窗口？"', async () => {
    // Moving between screens keeps the page (and its hold on closing).
    await clickText(host, 'main', 'nav a, nav button', '订单管理');
    await waitFor('the order screen', async () =>
      (await host.run<string>('main', 'return location.hash;')).includes('/order-operations/orders')
        ? true
        : undefined,
    );
    requestCloseOfMain();
    await waitForText(host, 'main', CLOSE_DIALOG);
    await cancelCloseDialog(host);
    await clickText(host, 'main', 'button', '关闭主窗口');
    await waitForText(host, 'main', '请选择关闭主窗口时的处理方式。本次选择会保存为下次默认选项。');
    await cancelCloseDialog(host);
    expect(mainOnScreen()).not.toBe('');
    await clickText(host, 'main', 'nav a, nav button', '首页');
    await waitForHome(host);
  });

  it('while "正在恢复窗口…" is shown after a reload, a close request asks too', async () => {
    relay.hold();
    try {
      await host.run('main', 'location.reload();');
      await waitForText(host, 'main', '正在恢复窗口…');
      requestCloseOfMain();
      await waitForText(host, 'main', CLOSE_DIALOG);
      expect(await bodyText(host, 'main')).toContain('正在恢复窗口…');
      await cancelCloseDialog(host);
    } finally {
      relay.release();
    }
    await ensureHome(host);
  });

  it('a page that no longer listens leaves the window closable; sign-in then fails at once with "主窗口尚未创建"', async () => {
    // A page without the client never asked to intercept closing: the request closes the window.
    await host.run('main', 'location.href = "about:blank";');
    await waitFor('the blank page', () =>
      host
        .run<string>('main', 'return location.href;')
        .then((h) => h === 'about:blank' || undefined),
    );
    requestCloseOfMain();
    await waitFor('the main window to close', () => (mainOnScreen() === '' ? true : undefined));

    // The sign-in window opens again; its session is still valid, so it hands over straight
    // away, and fails at once instead of waiting for a window that is not there.
    await host.run('login', 'location.reload();');
    await waitForText(host, 'login', '主窗口尚未创建');
    const text = await bodyText(host, 'login');
    expect(text).toContain('系统资源加载失败');
    expect(text).not.toContain('主窗口会话通道尚未就绪');
  });
});
