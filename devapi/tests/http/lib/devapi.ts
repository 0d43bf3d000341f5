// Starts a private krov-admin-devapi on free ports with a fresh data directory.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

export const DEMO_PASSWORD = 'KrovAdmin2026';

export interface Reply {
  status: number;
  headers: Headers;
  text: string;
  json: unknown;
}

// The value at a dotted path ("data.items.0.code") of a parsed body, or undefined.
export function at(value: unknown, path: string): unknown {
  let current: unknown = value;
  for (const key of path.split('.')) {
    if (current === null || typeof current !== 'object') return undefined;
    current = (current as Record<string, unknown>)[key];
  }
  return current;
}

export interface CallOptions {
  body?: unknown;
  rawBody?: string;
  token?: string;
  cookie?: string;
  headers?: Record<string, string>;
}

export interface Devapi {
  origin: string;
  websocketUrl: string;
  certificatePath: string;
  call(method: string, path: string, options?: CallOptions): Promise<Reply>;
  login(email: string, rememberMe?: boolean): Promise<{ token: string; cookie: string }>;
  stop(): Promise<void>;
}

const binary = () =>
  process.env.KROV_DEVAPI_BIN ?? resolve(process.env.BUILD ?? 'build', 'krov-admin-devapi');

export async function startDevapi(extraArgs: string[] = []): Promise<Devapi> {
  const dataDir = mkdtempSync(join(tmpdir(), 'krov-devapi-http-'));
  const child: ChildProcess = spawn(
    binary(),
    [
      '--listen=127.0.0.1:0',
      '--realtime-listen=127.0.0.1:0',
      `--data-dir=${dataDir}`,
      '--test-control',
      ...extraArgs,
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const stderr: string[] = [];
  child.stderr?.on('data', (chunk: Buffer) => stderr.push(chunk.toString()));
  const ready = await new Promise<string>((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout! });
    lines.on('line', (line) => {
      if (line.startsWith('krov-admin-devapi listening on')) resolveLine(line);
    });
    child.once('exit', (code) =>
      reject(new Error(`devapi exited with ${code}: ${stderr.join('')}`)),
    );
  });
  const match = /listening on (\S+) realtime (\S+) certificate (\S+)/.exec(ready);
  if (!match) throw new Error(`unexpected start line: ${ready}`);
  const [, origin, websocketUrl, certificatePath] = match as unknown as [
    string,
    string,
    string,
    string,
  ];

  const call = async (method: string, path: string, options: CallOptions = {}) => {
    const headers: Record<string, string> = { accept: 'application/json', ...options.headers };
    if (options.token) headers.authorization = `Bearer ${options.token}`;
    if (options.cookie) headers.cookie = options.cookie;
    let body: string | undefined = options.rawBody;
    if (options.body !== undefined) {
      body = JSON.stringify(options.body);
      headers['content-type'] = 'application/json';
    }
    const res = await fetch(origin + path, { method, headers, body });
    const text = await res.text();
    let json: unknown = undefined;
    try {
      json = text ? JSON.parse(text) : undefined;
    } catch {
      json = undefined;
    }
    return { status: res.status, headers: res.headers, text, json };
  };

  const login = async (email: string, rememberMe = false) => {
    const reply = await call('POST', '/admin/login', {
      body: { email, password: DEMO_PASSWORD, rememberMe, deviceId: 'http-test-device' },
    });
    if (reply.status !== 200) throw new Error(`login failed: ${reply.text}`);
    const setCookie = reply.headers.get('set-cookie') ?? '';
    return { token: String(at(reply.json, 'data.token')), cookie: setCookie.split(';')[0] ?? '' };
  };

  const stop = async () => {
    if (child.exitCode === null) {
      const exited = new Promise((r) => child.once('exit', r));
      child.kill('SIGTERM');
      await exited;
    }
    rmSync(dataDir, { recursive: true, force: true });
  };

  return { origin, websocketUrl, certificatePath, call, login, stop };
}
