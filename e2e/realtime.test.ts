// The realtime channel in the real app: the header's indicator connects over WSS to the devapi,
// a pushed notification reaches the bell, and a dropped socket comes back on its own.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import { devControl } from './signInFlow';

/** aria-label of the first header button whose label starts with one of `prefixes`. */
async function headerLabel(host: HostSession, prefixes: string[]): Promise<string | null> {
  return host.run<string | null>(
    'main',
    `const prefixes = arguments[0];
     const button = [...document.querySelectorAll('header button[aria-label]')].find((b) =>
       prefixes.some((p) => b.getAttribute('aria-label').startsWith(p)));
     return button ? button.getAttribute('aria-label') : null;`,
    prefixes,
  );
}

async function waitForLabel(host: HostSession, prefixes: string[], wanted: string) {
  let last: string | null = null;
  await waitFor(
    `header label "${wanted}"`,
    async () => {
      last = await headerLabel(host, prefixes);
      return last === wanted ? true : undefined;
    },
    60_000,
  ).catch((error: unknown) => {
    throw new Error(`${String(error)} (last seen: ${last})`);
  });
}

const CHANNEL = ['实时', '正在连接实时通道', '通信模块', '设备离线'];
const BELL = ['通知'];

describe('realtime channel against the demo service', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  it('connects over WSS and shows it in the header', async () => {
    await waitForLabel(app.host, CHANNEL, '实时通道已连接');
  });

  it('a pushed personal notification raises the bell count', async () => {
    const before = await headerLabel(app.host, BELL);
    expect(before).not.toBeNull();
    await devControl(app.api.origin, 'POST', '/dev/v1/notifications', {
      email: 'admin@krov.local',
      title: '实时测试通知',
      summary: '来自端到端测试',
      category: 'SYSTEM',
    });
    const unread = (label: string | null) =>
      Number(/通知，(\d+) 条未读/.exec(label ?? '')?.[1] ?? 0);
    await waitFor(
      'the bell count to rise',
      async () => (unread(await headerLabel(app.host, BELL)) > unread(before) ? true : undefined),
      60_000,
    );
  });

  it('reconnects by itself after the server drops the socket', async () => {
    const first = await devControl<{ dropped: number }>(
      app.api.origin,
      'POST',
      '/dev/v1/realtime/drop',
      {},
    );
    expect(first.dropped).toBeGreaterThanOrEqual(1);
    // The first retry waits about a second; give it time before reading the header again.
    await new Promise((resolve) => setTimeout(resolve, 2500));
    await waitForLabel(app.host, CHANNEL, '实时通道已连接');
    const second = await devControl<{ dropped: number }>(
      app.api.origin,
      'POST',
      '/dev/v1/realtime/drop',
      {},
    );
    expect(second.dropped).toBeGreaterThanOrEqual(1);
  });
});
