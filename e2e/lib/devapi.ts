// Starts the development Admin API on free ports with a fresh data folder, for tests that
// sign in or read data.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, freePort, startChild, tempDir, waitFor } from './processes';

export interface DevApi {
  /** "http://127.0.0.1:PORT": pass to the host as --dev-api-origin. */
  origin: string;
  /** The realtime channel's self-signed certificate: pass as --dev-trust-cert. */
  certificatePath: string;
  /** Host arguments that point the console at this instance. */
  hostArgs: string[];
  output(): string;
  stop(): Promise<void>;
}

export interface DevApiOptions {
  seed?: 'demo' | 'minimal';
}

export async function startDevApi(options: DevApiOptions = {}): Promise<DevApi> {
  const binary = join(buildDir(), 'krov-admin-devapi');
  if (!existsSync(binary)) throw new Error(`${binary} is missing: build the devapi first`);
  const dir = tempDir('krov-devapi-');
  const [httpPort, realtimePort] = [await freePort(), await freePort()];
  const child = startChild(binary, [
    `--listen=127.0.0.1:${httpPort}`,
    `--realtime-listen=127.0.0.1:${realtimePort}`,
    `--data-dir=${dir.path}`,
    `--seed=${options.seed ?? 'demo'}`,
    '--test-control',
  ]);
  const origin = `http://127.0.0.1:${httpPort}`;
  const stop = async () => {
    await child.stop();
    dir.remove();
  };
  try {
    await waitFor(
      'the development Admin API',
      async () => {
        if (child.process.exitCode !== null) throw new Error(`exited: ${child.output()}`);
        const response = await fetch(`${origin}/_health`);
        return response.ok ? true : undefined;
      },
      60_000,
      200,
    );
  } catch (error) {
    await stop();
    throw error;
  }
  const certificatePath =
    [join(dir.path, 'tls', 'realtime-cert.pem'), join(dir.path, 'realtime-cert.pem')].find((p) =>
      existsSync(p),
    ) ?? join(dir.path, 'tls', 'realtime-cert.pem');
  return {
    origin,
    certificatePath,
    hostArgs: [`--dev-api-origin=${origin}`, `--dev-trust-cert=${certificatePath}`],
    output: child.output,
    stop,
  };
}
