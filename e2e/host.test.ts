// The desktop host itself: windows, bridge, events and the single instance, in the real app.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchHost, type HostSession } from './lib/host';
import { buildDir, startChild, tempDir, waitFor, type Child } from './lib/processes';

interface SeenRequest {
  method: string;
  url: string;
  cookie: string | undefined;
  body: string;
}

/** A local service that records what reaches it and sets a session cookie. */
async function startRecordingServer(): Promise<{
  server: Server;
  port: number;
  seen: SeenRequest[];
}> {
  const seen: SeenRequest[] = [];
  const server = createServer((req: IncomingMessage, res) => {
    let body = '';
    req.on('data', (d: Buffer) => (body += d.toString()));
    req.on('end', () => {
      seen.push({ method: req.method ?? '', url: req.url ?? '', cookie: req.headers.cookie, body });
      res.setHeader('Set-Cookie', 'sid=abc123; Path=/; HttpOnly; Max-Age=3600');
      res.setHeader('X-Reply', ['one', 'two']);
      res.writeHead(201, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ data: { ok: true } }));
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return { server, port: (server.address() as AddressInfo).port, seen };
}

/** The HTTP facility's wire form, as the client's host uses it. */
const HTTP_THROUGH_HOST = `const [request] = input;
  const { body, ...meta } = request;
  const response = await fetch('/_host/http', {
    method: 'POST',
    headers: { 'x-krov-http': encodeURIComponent(JSON.stringify({ id: 'e2e', ...meta })) },
    body: body ?? null,
  });
  const replyMeta = response.headers.get('x-krov-http-response');
  return {
    status: response.status,
    meta: replyMeta === null ? null : JSON.parse(decodeURIComponent(replyMeta)),
    failure: response.headers.get('x-krov-http-failure'),
    body: await response.text(),
  };`;

interface HttpThroughHost {
  status: number;
  meta: { status: number; statusText: string; headers: [string, string][] } | null;
  failure: string | null;
  body: string;
}

const LOGIN_TITLE = '^登录 · 岚澈电竞管理后台$';

function xdotool(...args: string[]): string {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

function windowState(id: string): { viewable: boolean; hidden: boolean } {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const state = execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8' });
  return { viewable: info.includes('IsViewable'), hidden: state.includes('_NET_WM_STATE_HIDDEN') };
}

describe('host windows and bridge', () => {
  let host: HostSession;

  beforeAll(async () => {
    host = await launchHost();
    await host.mapWindows();
    await host.waitReady('login');
    await host.waitReady('main');
  });
  afterAll(async () => {
    await host?.close();
  });

  it('opens the sign-in window visible at 440 × 616 and the main window hidden', async () => {
    expect(await host.run('login', 'return location.href;')).toBe('krov://app/index.html#/login');
    expect(await host.run('main', 'return location.hash;')).toBe('#/home');
    const rect = await host.rect('login');
    expect([rect.width, rect.height]).toEqual([440, 616]);
    const visible = async (label: 'login' | 'main') =>
      JSON.parse((await host.bridge(label, 'facility/window', { op: 'isVisible' })).body);
    expect(await visible('login')).toBe(true);
    expect(await visible('main')).toBe(false);
    expect(await host.run('main', 'return document.visibilityState;')).toBe('hidden');
    const info = await host.bridge('login', 'facility/app-info');
    expect(JSON.parse(info.body)).toEqual({
      name: 'KROV Admin',
      version: '0.2.4',
      identifier: 'com.krov.admin',
    });
  });

  it('refuses commands from the wrong window with their exact texts', async () => {
    const cases = [
      {
        from: 'main' as const,
        command: 'read_remembered_login',
        args: { apiBaseUrl: 'http://127.0.0.1:10337', account: 'admin@krov.local' },
        text: '保存的登录信息仅允许在登录窗口访问',
      },
      {
        from: 'login' as const,
        command: 'get_pending_windows_jump_list_action',
        args: {},
        text: 'Windows 任务栏菜单仅允许在主窗口访问',
      },
      {
        from: 'login' as const,
        command: 'upload_admin_attachment',
        args: {},
        text: '附件上传仅允许在主窗口执行',
      },
    ];
    for (const c of cases) {
      expect(await host.bridge(c.from, `invoke/${c.command}`, c.args)).toEqual({
        status: 400,
        body: c.text,
      });
    }
    expect(await host.bridge('main', 'invoke/get_pending_windows_jump_list_action')).toEqual({
      status: 200,
      body: 'null',
    });
    const unknown = await host.bridge('main', 'invoke/no_such_command');
    expect(unknown.status).toBe(400);
    expect(unknown.body).toContain('no_such_command');
  });

  it('keeps a remembered password in the keyring for the sign-in window', async () => {
    const key = { apiBaseUrl: 'http://127.0.0.1:10337', account: 'e2e@krov.local' };
    const call = async (command: string, args: object) => {
      const reply = await host.bridge('login', `invoke/${command}`, args);
      expect(reply.status, reply.body).toBe(200);
      return JSON.parse(reply.body) as unknown;
    };
    expect(await call('save_remembered_login', { ...key, password: 'pass\nword 密码' })).toBeNull();
    expect(
      await call('list_remembered_accounts', {
        apiBaseUrl: key.apiBaseUrl,
        accounts: [key.account, 'other@krov.local'],
      }),
    ).toEqual([
      { account: key.account, expired: false },
      { account: 'other@krov.local', expired: true },
    ]);
    expect(await call('read_remembered_login', key)).toEqual({
      account: key.account,
      password: 'pass\nword 密码',
    });
    expect(await call('clear_remembered_login', key)).toBeNull();
    expect(await call('read_remembered_login', key)).toBeNull();
  });

  it('relays two uploads at once, raw bytes in, each reply to its own caller', async () => {
    const received: Buffer[] = [];
    const server = createServer((req, res) => {
      const chunks: Buffer[] = [];
      req.on('data', (d: Buffer) => chunks.push(d));
      req.on('end', () => {
        received.push(Buffer.concat(chunks));
        // The relay sends the file name inside the multipart form.
        const name = /filename="([^"]+)"/.exec(Buffer.concat(chunks).toString('latin1'))?.[1];
        res.writeHead(201, { 'content-type': 'application/json; charset=utf-8' });
        res.end(JSON.stringify({ data: { name, bytes: Buffer.concat(chunks).length } }));
      });
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    try {
      const port = (server.address() as AddressInfo).port;
      const replies = await host.runAsync<{ status: number; body: string }[]>(
        'main',
        `const [port] = input;
         const bytes = new Uint8Array(256 * 1024).map((_, i) => i % 256);
         const upload = (name) =>
           fetch('/_host/invoke/upload_admin_attachment', {
             method: 'POST',
             headers: {
               'x-krov-upload-url': 'http://127.0.0.1:' + port +
                 '/admin/communication-center/v1/attachments?filename=' + name + '&mime=application%2Foctet-stream',
               'x-krov-upload-authorization': 'Bearer e2e',
             },
             body: bytes,
           }).then(async (r) => ({ status: r.status, body: await r.text() }));
         return Promise.all([upload('first.bin'), upload('second.bin')]);`,
        port,
      );
      const names = replies.map((r) => {
        expect(r.status, r.body).toBe(200);
        const reply = JSON.parse(r.body) as { status: number; body: string };
        expect(reply.status).toBe(201);
        return (JSON.parse(reply.body) as { data: { name: string } }).data.name;
      });
      expect(names).toEqual(['first.bin', 'second.bin']);
      const sent = Buffer.from(Uint8Array.from({ length: 256 * 1024 }, (_, i) => i % 256));
      expect(received).toHaveLength(2);
      for (const body of received) expect(body.includes(sent)).toBe(true);
    } finally {
      server.close();
    }
  });

  it('relays an event from one window to the other and refuses bad names', async () => {
    await host.run(
      'main',
      `window.__e2eEvents = [];
       const previous = window.__krovHostReceive;
       window.__krovHostReceive = (event, payload) => {
         window.__e2eEvents.push([event, payload]);
         previous?.(event, payload);
       };`,
    );
    const sent = await host.bridge('login', 'facility/emit', {
      event: 'krov:e2e-ping',
      payload: { text: '你好', n: 1 },
      target: 'main',
    });
    expect(sent.status).toBe(200);
    const events = await waitFor('the event in main', async () => {
      const got = await host.run<[string, unknown][]>('main', 'return window.__e2eEvents;');
      return got.length > 0 ? got : undefined;
    });
    expect(events).toEqual([['krov:e2e-ping', { text: '你好', n: 1 }]]);
    const refused = await host.bridge('login', 'facility/emit', { event: 'krov e2e' });
    expect(refused.status).toBe(400);
    // Arguments of the wrong shape are refused and the host carries on.
    const misshapen = await host.bridge('login', 'facility/emit', { event: 42 });
    expect(misshapen.status).toBe(400);
    expect((await host.bridge('login', 'facility/app-info')).status).toBe(200);
  });

  it('sends page requests within the URL scope only, keeping cookies in a private file', async () => {
    const { server, port, seen } = await startRecordingServer();
    try {
      const base = `http://127.0.0.1:${port}`;
      const send = (request: Record<string, unknown>) =>
        host.runAsync<HttpThroughHost>('main', HTTP_THROUGH_HOST, request);

      const first = await send({
        method: 'GET',
        url: `${base}/admin/users/me`,
        headers: [['accept', 'application/json']],
      });
      expect(first.status).toBe(200);
      expect(first.meta?.status).toBe(201);
      expect(first.meta?.statusText).toBe('Created');
      expect(first.meta?.headers).toEqual(
        expect.arrayContaining([
          ['x-reply', 'one'],
          ['x-reply', 'two'],
          ['content-type', 'application/json'],
        ]),
      );
      expect(JSON.parse(first.body)).toEqual({ data: { ok: true } });

      // A DELETE may carry a JSON body; the cookie of the first reply goes along.
      const second = await send({
        method: 'DELETE',
        url: `${base}/esports/v1/things/1`,
        headers: [['content-type', 'application/json']],
        body: '{"reason":"不再需要"}',
      });
      expect(second.meta?.status).toBe(201);
      expect(seen[1]).toEqual({
        method: 'DELETE',
        url: '/esports/v1/things/1',
        cookie: 'sid=abc123',
        body: '{"reason":"不再需要"}',
      });
      // A body larger than the host's first read buffer arrives whole.
      const large = 'k'.repeat(300_000);
      await send({ method: 'POST', url: `${base}/kr-esports-sync`, headers: [], body: large });
      expect(seen[2]?.body).toBe(large);

      for (const url of [`${base}/other/path`, `${base}/admin/../other`, `file:///etc/passwd`]) {
        const refused = await send({ method: 'GET', url, headers: [] });
        expect(refused.status, url).toBe(400);
        expect(refused.failure, url).toBe('refused');
      }
      expect(seen).toHaveLength(3);
      expect(statSync(join(host.dataDir, 'http-cookies.txt')).mode & 0o777).toBe(0o600);
    } finally {
      server.close();
    }
  });

  it('shares the clipboard text with other programs both ways', async () => {
    const clip = (...args: string[]) => ['-selection', 'clipboard', '-t', 'UTF8_STRING', ...args];
    const fromHost = '订单 KR-1001\n派单员：小林';
    expect(
      (await host.bridge('login', 'facility/clipboard-write', { text: fromHost })).status,
    ).toBe(200);
    expect(execFileSync('xclip', clip('-o'), { encoding: 'utf8' })).toBe(fromHost);

    // xclip stays behind to serve its selection, so its output is not waited for. It takes the
    // selection only after it has forked, and the host hears of the change through its event
    // loop: both are waited for, not assumed.
    const fromOther = 'copied elsewhere · 复制的文字';
    execFileSync('xclip', clip('-i'), { input: fromOther, stdio: ['pipe', 'ignore', 'ignore'] });
    await waitFor('xclip owning the clipboard', () =>
      execFileSync('xclip', clip('-o'), { encoding: 'utf8' }) === fromOther ? true : undefined,
    );
    const read = await waitFor('the host reading the new clipboard text', async () => {
      const answer = await host.bridge('main', 'facility/clipboard-read');
      return answer.status !== 200 || JSON.parse(answer.body) === fromOther ? answer : undefined;
    });
    expect(read.status).toBe(200);
    expect(JSON.parse(read.body)).toBe(fromOther);
  });

  it('streams a page reply: head first, a large body whole, an abort ends the upstream', async () => {
    const CHUNK = 64 * 1024;
    const LARGE = 80 * CHUNK; // 5 MiB, byte i is i % 251
    let endlessClosed = false;
    const server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'application/octet-stream' });
      let offset = 0;
      const next = () => {
        const endless = req.url === '/admin/exports/endless';
        if (req.url === '/admin/exports/broken' && offset > 0) {
          res.socket?.destroy();
          return;
        }
        if (res.destroyed || (!endless && offset >= LARGE)) {
          res.end();
          return;
        }
        const chunk = Buffer.alloc(CHUNK, 0);
        for (let i = 0; i < CHUNK; i += 1) chunk[i] = (offset + i) % 251;
        offset += CHUNK;
        // Slowly, and only as fast as the host takes it.
        if (res.write(chunk)) setTimeout(next, 2);
        else res.once('drain', () => setTimeout(next, 2));
      };
      res.on('close', () => {
        if (req.url === '/admin/exports/endless') endlessClosed = true;
      });
      next();
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    try {
      const large = await host.runAsync<{ status: number; length: number; firstBad: number }>(
        'main',
        `const [url] = input;
         const response = await fetch('/_host/http', { method: 'POST', headers: {
           'x-krov-http': encodeURIComponent(JSON.stringify({ id: 'e2e-large', method: 'GET', url, headers: [] })) } });
         const bytes = new Uint8Array(await response.arrayBuffer());
         let firstBad = -1;
         for (let i = 0; i < bytes.length; i += 1) if (bytes[i] !== i % 251) { firstBad = i; break; }
         return { status: response.status, length: bytes.length, firstBad };`,
        `${base}/admin/exports/large`,
      );
      expect(large).toEqual({ status: 200, length: LARGE, firstBad: -1 });

      // Cut off after the head went out: the page's read fails rather than ending short.
      const broken = await host.runAsync<string>(
        'main',
        `const [url] = input;
         const response = await fetch('/_host/http', { method: 'POST', headers: {
           'x-krov-http': encodeURIComponent(JSON.stringify({ id: 'e2e-broken', method: 'GET', url, headers: [] })) } });
         try { return 'ended after ' + (await response.arrayBuffer()).byteLength; }
         catch { return 'failed after status ' + response.status; }`,
        `${base}/admin/exports/broken`,
      );
      expect(broken).toBe('failed after status 200');

      // The reply never ends: only a streamed answer lets the page see its head and first bytes.
      const head = await host.runAsync<{ meta: { status: number }; first: number }>(
        'main',
        `const [url] = input;
         const controller = new AbortController();
         window.__krovE2eAbort = controller;
         const response = await fetch('/_host/http', { method: 'POST', signal: controller.signal,
           headers: { 'x-krov-http': encodeURIComponent(JSON.stringify({ id: 'e2e-endless', method: 'GET', url, headers: [] })) } });
         const { value } = await response.body.getReader().read();
         return { meta: JSON.parse(decodeURIComponent(response.headers.get('x-krov-http-response'))),
                  first: value.length };`,
        `${base}/admin/exports/endless`,
      );
      expect(head.meta.status).toBe(200);
      expect(head.first).toBeGreaterThan(0);
      expect(endlessClosed).toBe(false);
      await host.run('main', 'window.__krovE2eAbort.abort();');
      await waitFor('the upstream transfer to end', () => (endlessClosed ? true : undefined));
    } finally {
      server.closeAllConnections();
      server.close();
    }
  });

  it('saves a download where the operator says, asked in a dialog over its window', async () => {
    await host.run(
      'login',
      `const link = document.createElement('a');
       link.href = URL.createObjectURL(new Blob(['a,b\\n1,2\\n'], { type: 'text/csv' }));
       link.download = '导出.csv';
       document.body.append(link);
       link.click();
       link.remove();`,
    );
    const dialog = await waitFor(
      'the save dialog',
      () => xdotool('search', '--onlyvisible', '--name', '^保存文件$') || undefined,
    );
    const login = xdotool('search', '--name', LOGIN_TITLE);
    const transientFor = execFileSync('xprop', ['-id', dialog, 'WM_TRANSIENT_FOR'], {
      encoding: 'utf8',
    });
    expect(transientFor).toContain(`0x${Number(login).toString(16)}`);
    // The suggested name is selected in the dialog's name field: replace it with a full path.
    const target = join(host.dataDir, 'export.csv');
    xdotool('windowactivate', '--sync', dialog, 'key', 'ctrl+a');
    xdotool('type', '--delay', '20', target);
    xdotool('key', 'Return');
    const saved = await waitFor('the saved file', () =>
      existsSync(target) ? readFileSync(target, 'utf8') : undefined,
    );
    expect(saved).toBe('a,b\n1,2\n');
  });

  it('keeps the main window at least 960 × 640 and the sign-in window fixed', async () => {
    await host.bridge('login', 'facility/window', { label: 'main', op: 'show' });
    await host.use('main');
    await host.driver.setWindowRect({ width: 500, height: 300 });
    const main = await waitFor('main window size', async () => {
      const r = await host.rect('main');
      return r.width > 0 ? r : undefined;
    });
    expect(main.width).toBeGreaterThanOrEqual(960);
    expect(main.height).toBeGreaterThanOrEqual(640);
    // The sign-in window: a resize asked of the window manager, as a drag of its edge does.
    const id = xdotool('search', '--name', LOGIN_TITLE);
    expect(id).not.toBe('');
    xdotool('windowsize', id, '900', '900');
    // Requests are handled in order: once the main window took its new size, the sign-in
    // window's request has been dealt with too.
    const mainId = xdotool('search', '--name', '^岚澈电竞管理后台$');
    xdotool('windowsize', mainId, '1200', '800');
    await waitFor('the main window resized', () =>
      /Width: 1200\n/.test(execFileSync('xwininfo', ['-id', mainId], { encoding: 'utf8' }))
        ? true
        : undefined,
    );
    const size = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
    expect(size).toMatch(/Width: 440\n/);
    expect(size).toMatch(/Height: 616\n/);
  });
});

function isRunning(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

describe('exit_app', () => {
  it('ends the application from the sign-in window while the main window is hidden', async () => {
    const host = await launchHost();
    try {
      await host.waitReady('login');
      const pid = await waitFor('the host process', () => host.pid());
      // The app may end before the driver hears back from the script.
      await host
        .run('login', "void fetch('/_host/invoke/exit_app', { method: 'POST', body: '{}' });")
        .catch(() => undefined);
      await waitFor('the host to end', () => (isRunning(pid) ? undefined : true), 30_000);
    } finally {
      await host.close();
    }
  });
});

// With a session bus the hand-over goes over the bus; without one, over the lock file and
// socket in the runtime folder.
describe.each([
  { setting: 'with a session bus', env: {}, lockFile: false },
  {
    setting: 'without a session bus',
    env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' },
    lockFile: true,
  },
])('second launch $setting', ({ env, lockFile }) => {
  let first: Child | undefined;
  const dir = tempDir('krov-e2e-single-');

  afterAll(async () => {
    await first?.stop();
    dir.remove();
  });

  it('brings the sign-in window forward and starts no second process', async () => {
    const binary = join(buildDir(), 'krov-admin');
    const args = [`--data-dir=${join(dir.path, 'data')}`];
    first = startChild(binary, args, env);
    const loginWindow = await waitFor(
      'the sign-in window',
      () => {
        const ids = xdotool('search', '--onlyvisible', '--name', LOGIN_TITLE);
        return ids ? ids.split('\n') : undefined;
      },
      60_000,
      250,
    );
    expect(loginWindow).toHaveLength(1);
    const id = loginWindow[0]!;
    const runtime = join(process.env.XDG_RUNTIME_DIR ?? '/nonexistent', 'com.krov.admin');
    expect(existsSync(join(runtime, 'instance.sock'))).toBe(lockFile);

    // Out of the way: minimised, with the main window still hidden.
    xdotool('windowminimize', '--sync', id);
    await waitFor('the sign-in window minimised', () =>
      windowState(id).viewable ? undefined : true,
    );

    const second = startChild(binary, [...args, '--krov-jump-list=open-quotes'], env);
    const code = await Promise.race([
      second.exited,
      new Promise<'running'>((done) => setTimeout(() => done('running'), 30_000)),
    ]);
    expect(code, second.output()).toBe(0);
    expect(first.process.exitCode).toBeNull();

    await waitFor(
      'the sign-in window brought forward',
      () => {
        const s = windowState(id);
        return s.viewable && !s.hidden ? true : undefined;
      },
      15_000,
    );
    await waitFor('the sign-in window focused', () =>
      xdotool('getactivewindow') === id ? true : undefined,
    );
    expect(xdotool('search', '--name', LOGIN_TITLE).split('\n')).toHaveLength(1);
    expect(xdotool('search', '--onlyvisible', '--name', '^岚澈电竞管理后台$')).toBe('');
  });
});
