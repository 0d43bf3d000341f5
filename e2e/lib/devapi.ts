// The one launcher of the development Admin API for tests (end-to-end, HTTP) and benches: a
// private instance on free ports with a fresh data folder, and a typed read of its store.
import { join } from 'node:path';
import { existsSync } from 'node:fs';
import { buildDir, startChild, tempDir, waitFor } from './processes';

/** A value bound to a `?` placeholder of a store query. */
export type StoreValue = string | number | boolean | null;

export interface DevApi {
  /** "http://127.0.0.1:PORT": pass to the host as --dev-api-origin. */
  origin: string;
  /** The realtime channel, "wss://127.0.0.1:PORT/…". */
  websocketUrl: string;
  /** The realtime channel's self-signed certificate: pass as --dev-trust-cert. */
  certificatePath: string;
  /** The store file of this instance. */
  storePath: string;
  /** Host arguments that point the console at this instance. */
  hostArgs: string[];
  /**
   * Rows of one read-only query on the store, each keyed by column name (blobs read as their
   * length). Values are bound, never spliced: `readStore('… WHERE id = ?', id)`.
   */
  readStore<Row extends Record<string, StoreValue>>(
    sql: string,
    ...params: StoreValue[]
  ): Promise<Row[]>;
  output(): string;
  stop(): Promise<void>;
}

export interface DevApiOptions {
  seed?: 'demo' | 'minimal';
  /** More command-line flags (a later flag wins over an earlier one). */
  args?: string[];
  env?: NodeJS.ProcessEnv;
}

const START_LINE = /krov-admin-devapi listening on (\S+) realtime (\S+) certificate (\S+)/;

function binary(): string {
  return process.env.KROV_DEVAPI_BIN ?? join(buildDir(), 'krov-admin-devapi');
}

export async function startDevApi(options: DevApiOptions = {}): Promise<DevApi> {
  const program = binary();
  if (!existsSync(program)) throw new Error(`${program} is missing: build the devapi first`);
  const dir = tempDir('krov-devapi-');
  // Port 0: the server takes free ports itself and names them in its start line.
  const child = startChild(
    program,
    [
      '--listen=127.0.0.1:0',
      '--realtime-listen=127.0.0.1:0',
      `--data-dir=${dir.path}`,
      `--seed=${options.seed ?? 'demo'}`,
      '--test-control',
      ...(options.args ?? []),
    ],
    options.env,
  );
  const stop = async () => {
    await child.stop();
    dir.remove();
  };
  let started: RegExpExecArray;
  try {
    started = await waitFor(
      'the development Admin API',
      () => {
        const line = START_LINE.exec(child.output());
        if (line) return line;
        if (child.process.exitCode !== null) throw new Error(`exited: ${child.output()}`);
        return undefined;
      },
      60_000,
      50,
    );
  } catch (error) {
    await stop();
    throw error;
  }
  const [, origin = '', websocketUrl = '', certificatePath = ''] = started;

  const readStore = async <Row extends Record<string, StoreValue>>(
    sql: string,
    ...params: StoreValue[]
  ): Promise<Row[]> => {
    const response = await fetch(`${origin}/dev/v1/store/rows`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', accept: 'application/json' },
      body: JSON.stringify({ sql, params }),
    });
    const body = (await response.json()) as { data?: Row[]; error?: { message: string } };
    if (!response.ok || !body.data) {
      throw new Error(`store query failed (${response.status}): ${body.error?.message ?? ''}`);
    }
    return body.data;
  };

  return {
    origin,
    websocketUrl,
    certificatePath,
    storePath: join(dir.path, 'devapi.sqlite3'),
    hostArgs: [`--dev-api-origin=${origin}`, `--dev-trust-cert=${certificatePath}`],
    readStore,
    output: child.output,
    stop,
  };
}
