// Self-update in the real host: a loopback release server, packages signed at test time with
// throw-away keys, installation into a temporary location and the restart that follows.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchHost, type HostSession } from './lib/host';
import { buildDir, sleep, tempDir, waitFor } from './lib/processes';
import { bodyText, clickText, waitForText } from './signInFlow';

const OLD_PROGRAM = '#!/bin/sh\nexit 0\n';
const SLICES = 4;

function signTool(...args: string[]): string {
  return execFileSync(join(buildDir(), 'src', 'updater', 'krov-update-sign'), args, {
    encoding: 'utf8',
  }).trim();
}

/** The release server: the manifest, and the package sent in slices so progress can be seen. */
interface ReleaseServer {
  origin: string;
  publish(release: { package: Buffer; signature: string }): void;
  close(): Promise<void>;
}

async function startReleaseServer(): Promise<ReleaseServer> {
  let current: { package: Buffer; signature: string } | null = null;
  const server: Server = createServer((request, response) => {
    void (async () => {
      if (!current) {
        response.writeHead(404).end();
        return;
      }
      if (request.url === '/latest.json') {
        const { port } = server.address() as AddressInfo;
        response.writeHead(200, { 'content-type': 'application/json' });
        response.end(
          JSON.stringify({
            version: '9.0.0',
            notes: '端到端测试版本。',
            pubDate: '2026-12-20T08:00:00Z',
            platforms: {
              'linux-x86_64': {
                url: `http://127.0.0.1:${port}/krov-admin`,
                signature: current.signature,
              },
            },
          }),
        );
        return;
      }
      if (request.url === '/krov-admin') {
        const body = current.package;
        response.writeHead(200, {
          'content-type': 'application/octet-stream',
          'content-length': String(body.length),
        });
        const size = Math.ceil(body.length / SLICES);
        for (let offset = 0; offset < body.length; offset += size) {
          response.write(body.subarray(offset, offset + size));
          await sleep(700);
        }
        response.end();
        return;
      }
      response.writeHead(404).end();
    })();
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    publish: (release) => (current = release),
    close: () => new Promise((done) => server.close(() => done())),
  };
}

describe('updating the application from a signed release', () => {
  const dir = tempDir('krov-e2e-update-');
  const installPath = join(dir.path, 'install', 'krov-admin');
  const marker = join(dir.path, 'restarted-with.txt');
  let server: ReleaseServer;
  let publicKey: string;
  let otherKey: string;
  let pkg: Buffer;

  beforeAll(async () => {
    publicKey = signTool('keygen', join(dir.path, 'release.key'));
    signTool('keygen', join(dir.path, 'other.key'));
    otherKey = join(dir.path, 'other.key');
    // The "new version": a program that notes the arguments it was started with. The padding
    // spans several of the host's progress steps (256 KiB) and the server's slices.
    pkg = Buffer.from(
      `#!/bin/sh\nprintf '%s\\n' "$@" > '${marker}'\nexit 0\n# ${'x'.repeat(2 * 1024 * 1024)}\n`,
    );
    writeFileSync(join(dir.path, 'krov-admin.new'), pkg);
    mkdirSync(join(dir.path, 'install'));
    server = await startReleaseServer();
  });

  afterAll(async () => {
    await server?.close();
    dir.remove();
  });

  function resetInstalledProgram() {
    writeFileSync(installPath, OLD_PROGRAM);
    chmodSync(installPath, 0o755);
  }

  async function startHost(): Promise<HostSession> {
    const host = await launchHost({
      args: [
        `--dev-update-manifest=${server.origin}/latest.json`,
        `--dev-update-pubkey=${publicKey}`,
        `--dev-update-install-path=${installPath}`,
      ],
    });
    await host.mapWindows();
    await host.waitReady('login');
    return host;
  }

  async function startInstall(host: HostSession) {
    // The automatic check finds the release shortly after the window shows.
    await clickText(host, 'login', 'button', '更新应用');
    await waitForText(host, 'login', '更新到 v9.0.0');
    expect(await bodyText(host, 'login')).toContain('端到端测试版本。');
    await clickText(host, 'login', '[role=dialog] button', '下载并安装');
  }

  it('refuses a package signed by another key and keeps the installed program', async () => {
    resetInstalledProgram();
    server.publish({
      package: pkg,
      signature: signTool('sign', otherKey, join(dir.path, 'krov-admin.new')),
    });
    const host = await startHost();
    try {
      await startInstall(host);
      await waitForText(host, 'login', '应用更新失败，请检查网络、磁盘空间或稍后重试', 60_000);
      await waitFor('the retry button', () =>
        host
          .run<boolean>(
            'login',
            `return [...document.querySelectorAll('[role=dialog] button')]
               .some((b) => b.textContent.trim() === '重试下载' && !b.disabled);`,
          )
          .then((shown) => (shown ? true : undefined)),
      );
      expect(readFileSync(installPath, 'utf8')).toBe(OLD_PROGRAM);
      expect(existsSync(marker)).toBe(false);
    } finally {
      await host.close();
    }
  });

  it('downloads with progress, installs the verified package and restarts into it', async () => {
    resetInstalledProgram();
    server.publish({
      package: pkg,
      signature: signTool('sign', join(dir.path, 'release.key'), join(dir.path, 'krov-admin.new')),
    });
    const host = await startHost();
    try {
      await startInstall(host);
      // Percents seen on the dialog's bar while the slices arrive.
      const seen = new Set<number>();
      await waitFor(
        'the download to finish',
        async () => {
          if (existsSync(marker)) return true;
          const now = await host
            .run<string | null>(
              'login',
              `return document.querySelector('[role=progressbar][aria-label="正在下载更新"]')
                 ?.getAttribute('aria-valuenow') ?? null;`,
            )
            .catch(() => null);
          if (now !== null) seen.add(Number(now));
          return undefined;
        },
        90_000,
        150,
      );
      expect(
        [...seen].some((p) => p > 0 && p < 100),
        `percents seen: ${[...seen]}`,
      ).toBe(true);
      expect(readFileSync(installPath).equals(pkg)).toBe(true);
      // The restart ran the installed program with the host's own arguments.
      const restartedWith = readFileSync(marker, 'utf8').split('\n');
      expect(restartedWith).toContain('--automation');
      expect(restartedWith).toContain(`--dev-update-install-path=${installPath}`);
    } finally {
      await host.close();
    }
  });
});
