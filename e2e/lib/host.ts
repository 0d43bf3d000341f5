// Starts the desktop host under WebKitWebDriver and drives its two windows by label.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, freePort, startChild, tempDir, waitFor, type Child } from './processes';
import { WebDriverSession, type ElementRef, type WindowRect } from './webdriver';

export type WindowLabel = 'login' | 'main';

export interface HostLaunchOptions {
  /** Extra host arguments, such as --dev-api-origin=… */
  args?: string[];
  /** Reuse a data folder (to test what persists); a fresh one otherwise. */
  dataDir?: string;
  /** Another build of the host, such as one unpacked from the Debian package. */
  binary?: string;
  /** Environment of the host (through the driver that starts it). */
  env?: NodeJS.ProcessEnv;
}

/** Reply of a raw call to the host's bridge, made from inside a window. */
export interface BridgeReply {
  status: number;
  body: string;
}

export class HostSession {
  private handles = new Map<WindowLabel, string>();
  private current: string | null = null;

  constructor(
    readonly driver: WebDriverSession,
    readonly dataDir: string,
    private readonly driverProcess: Child,
    private readonly ownedDir: { remove(): void } | null,
  ) {}

  /** Maps every window handle to its label (the order of handles is not stable). */
  async mapWindows(): Promise<Map<WindowLabel, string>> {
    await waitFor('both windows', async () => {
      const handles = await this.driver.windowHandles();
      return handles.length >= 2 ? handles : undefined;
    });
    this.handles.clear();
    for (const handle of await this.driver.windowHandles()) {
      await this.driver.switchToWindow(handle);
      this.current = handle;
      const label = await waitFor(`label of ${handle}`, () =>
        this.driver
          .execute<string | null>('return window.__KROV_HOST__?.label ?? null;')
          .then((l) => l ?? undefined),
      );
      this.handles.set(label as WindowLabel, handle);
    }
    return this.handles;
  }

  /** The host process of this session, found by its data folder on the command line. */
  pid(): number | undefined {
    for (const entry of readdirSync('/proc')) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
        if (args[0]?.endsWith('krov-admin') && args.includes(`--data-dir=${this.dataDir}`)) {
          return Number(entry);
        }
      } catch {
        // Gone meanwhile.
      }
    }
    return undefined;
  }

  async use(label: WindowLabel): Promise<void> {
    if (this.handles.size === 0) await this.mapWindows();
    const handle = this.handles.get(label);
    if (!handle) throw new Error(`no window labelled ${label}`);
    if (this.current !== handle) {
      await this.driver.switchToWindow(handle);
      this.current = handle;
    }
  }

  /** Waits until the window's client drew its first screen. */
  async waitReady(label: WindowLabel, timeoutMs = 60_000): Promise<void> {
    await this.use(label);
    await waitFor(
      `${label} ready`,
      async () =>
        (await this.driver.execute<string | null>(
          'return document.documentElement.dataset.krovReady ?? null;',
        )) === '1'
          ? true
          : undefined,
      timeoutMs,
    );
  }

  async run<T>(label: WindowLabel, script: string, ...args: unknown[]): Promise<T> {
    await this.use(label);
    return this.driver.execute<T>(script, args);
  }

  /** Runs an async function body (its arguments in `input`); its awaited `return` is the result. */
  async runAsync<T>(label: WindowLabel, body: string, ...args: unknown[]): Promise<T> {
    await this.use(label);
    const script = `const done = arguments[arguments.length - 1];
      (async (...input) => { ${body} })(...Array.from(arguments).slice(0, -1))
        .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`;
    const result = await this.driver.executeAsync<{ ok: boolean; value?: T; error?: string }>(
      script,
      args,
    );
    if (!result.ok) throw new Error(result.error);
    return result.value as T;
  }

  /** POSTs to the host bridge from inside a window, exactly as the client does. */
  async bridge(label: WindowLabel, path: string, args: unknown = {}): Promise<BridgeReply> {
    return this.runAsync<BridgeReply>(
      label,
      `const [path, args] = input;
       const response = await fetch('/_host/' + path, {
         method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(args) });
       return { status: response.status, body: await response.text() };`,
      path,
      args,
    );
  }

  async rect(label: WindowLabel): Promise<WindowRect> {
    await this.use(label);
    return this.driver.windowRect();
  }

  async find(label: WindowLabel, css: string): Promise<ElementRef> {
    await this.use(label);
    return waitFor(`element ${css}`, () => this.driver.findElement(css));
  }

  async click(label: WindowLabel, css: string): Promise<void> {
    await this.driver.click(await this.find(label, css));
  }

  async type(label: WindowLabel, css: string, text: string): Promise<void> {
    await this.driver.sendKeys(await this.find(label, css), text);
  }

  /** Screenshot of a shown window, written to `path`. */
  async screenshot(label: WindowLabel, path: string): Promise<void> {
    await this.use(label);
    writeFileSync(path, await this.driver.screenshot());
  }

  async close(): Promise<void> {
    try {
      await this.driver.delete();
    } catch {
      // The host may already be gone (exit_app); the driver is stopped below either way.
    }
    await this.driverProcess.stop();
    this.ownedDir?.remove();
  }
}

/** Starts WebKitWebDriver and a host instance in automation mode with its own data folder. */
export async function launchHost(options: HostLaunchOptions = {}): Promise<HostSession> {
  const owned = options.dataDir ? null : tempDir('krov-e2e-');
  const dataDir = options.dataDir ?? join(owned!.path, 'data');
  const port = await freePort();
  const driver = startChild(
    'WebKitWebDriver',
    [`--port=${port}`, '--host=127.0.0.1'],
    options.env ?? {},
  );
  const baseUrl = `http://127.0.0.1:${port}`;
  try {
    await waitFor('WebKitWebDriver', async () => {
      const response = await fetch(`${baseUrl}/status`);
      return response.ok ? true : undefined;
    });
    const session = await WebDriverSession.create(baseUrl, {
      'webkitgtk:browserOptions': {
        binary: options.binary ?? join(buildDir(), 'krov-admin'),
        args: ['--automation', `--data-dir=${dataDir}`, ...(options.args ?? [])],
      },
    });
    await session.setTimeouts({ script: 60_000 });
    return new HostSession(session, dataDir, driver, owned);
  } catch (error) {
    await driver.stop();
    owned?.remove();
    throw new Error(`could not start the host: ${String(error)}\n${driver.output()}`);
  }
}
