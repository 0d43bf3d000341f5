// The Debian package, unpacked into a temporary root (nothing is installed on the machine):
// its program starts and shows the sign-in window, its windows carry the class the desktop
// entry names, and the launcher's quick actions are written next to the installed entry.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchHost, type HostSession } from './lib/host';
import { buildDir, tempDir, waitFor } from './lib/processes';
import { isVisible } from './signInFlow';

const ENTRY = 'com.krov.admin.desktop';

function packageFile(): string {
  const folder = join(buildDir(), 'package');
  const debs = existsSync(folder) ? readdirSync(folder).filter((f) => f.endsWith('.deb')) : [];
  const deb = debs.find((f) => f.startsWith('krov-admin-desktop_'));
  if (!deb) throw new Error(`no package in ${folder}: run \`make package\` first`);
  return join(folder, deb);
}

describe('the unpacked Debian package', () => {
  const root = tempDir('krov-package-');
  const share = join(root.path, 'usr/share');
  let host: HostSession;

  beforeAll(async () => {
    execFileSync('dpkg-deb', ['-x', packageFile(), root.path]);
    host = await launchHost({
      binary: join(root.path, 'usr/bin/krov-admin'),
      // The unpacked root stands for /usr: its entry counts as the installed one.
      env: { XDG_DATA_DIRS: `${share}:/usr/share` },
    });
    await host.mapWindows();
  });
  afterAll(async () => {
    await host?.close();
    root.remove();
  });

  it('starts and shows the sign-in window', async () => {
    await host.waitReady('login');
    expect(await isVisible(host, 'login')).toBe(true);
    expect(await isVisible(host, 'main')).toBe(false);
    expect(await host.run<string>('login', 'return document.title;')).toBe('岚澈电竞管理后台');
    await waitFor('the sign-in form', async () =>
      (await host.run<boolean>('login', 'return !!document.querySelector("input[name=account]");'))
        ? true
        : undefined,
    );
  });

  it('gives its windows the class the desktop entry names', () => {
    const entry = readFileSync(join(share, 'applications', ENTRY), 'utf8');
    const wmClass = /^StartupWMClass=(.+)$/m.exec(entry)?.[1];
    expect(wmClass).toBeTruthy();
    const windows = execFileSync('xdotool', ['search', '--pid', String(host.pid())], {
      encoding: 'utf8',
    })
      .split('\n')
      .filter(Boolean);
    expect(windows.length).toBeGreaterThan(0);
    for (const id of windows) {
      const line = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' });
      expect(line).toContain(`"${wmClass}"`);
    }
  });

  it('writes the operator quick actions beside the installed entry, valid and atomic', async () => {
    const reply = await host.bridge('main', 'invoke/replace_windows_jump_list_tasks', {
      actions: ['open-audit-logs', 'open-home', 'open-quotes', 'open-withdrawals', 'open-home'],
    });
    expect(reply.status, reply.body).toBe(200);
    const written = join(host.dataDir, 'applications', ENTRY);
    const text = readFileSync(written, 'utf8');
    const program = join(root.path, 'usr/bin/krov-admin');
    expect(text).toContain('Actions=open-home;open-quotes;open-withdrawals;open-audit-logs;\n');
    expect(text).toContain(`Exec=${program} --krov-jump-list=open-withdrawals\n`);
    expect(text).toContain('Name=提现审批\n');
    expect(text).toContain('Name[en]=KROV Admin\n');
    execFileSync('desktop-file-validate', [written]);
    expect(readdirSync(join(host.dataDir, 'applications'))).toEqual([ENTRY]);
  });
});
