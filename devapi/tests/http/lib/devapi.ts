// A private krov-admin-devapi (through the one launcher the end-to-end tests use too) with
// request helpers for the HTTP tests.
import { startDevApi, type DevApi } from '../../../../e2e/lib/devapi';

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

export interface Devapi extends DevApi {
  call(method: string, path: string, options?: CallOptions): Promise<Reply>;
  login(email: string, rememberMe?: boolean): Promise<{ token: string; cookie: string }>;
}

// `extraArgs` are more flags of the server (a later flag wins, e.g. "--seed=minimal").
export async function startDevapi(extraArgs: string[] = []): Promise<Devapi> {
  const api = await startDevApi({ args: extraArgs });
  const { origin } = api;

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

  return { ...api, call, login };
}
