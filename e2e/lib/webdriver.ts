// A small W3C WebDriver client over fetch, enough to drive the desktop host.

export interface WindowRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The WebDriver reference of an element in the current window. */
export type ElementRef = string;

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

export class WebDriverSession {
  constructor(
    readonly baseUrl: string,
    readonly sessionId: string,
  ) {}

  static async create(baseUrl: string, capabilities: Record<string, unknown>) {
    const value = await command<{ sessionId: string }>(baseUrl, 'POST', '/session', {
      capabilities: { alwaysMatch: capabilities },
    });
    return new WebDriverSession(baseUrl, value.sessionId);
  }

  private send<T>(method: string, path: string, body?: unknown): Promise<T> {
    return command<T>(this.baseUrl, method, `/session/${this.sessionId}${path}`, body);
  }

  delete(): Promise<void> {
    return this.send('DELETE', '');
  }

  windowHandles(): Promise<string[]> {
    return this.send('GET', '/window/handles');
  }

  currentWindow(): Promise<string> {
    return this.send('GET', '/window');
  }

  switchToWindow(handle: string): Promise<void> {
    return this.send('POST', '/window', { handle });
  }

  title(): Promise<string> {
    return this.send('GET', '/title');
  }

  windowRect(): Promise<WindowRect> {
    return this.send('GET', '/window/rect');
  }

  setWindowRect(rect: Partial<WindowRect>): Promise<WindowRect> {
    return this.send('POST', '/window/rect', rect);
  }

  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.send('POST', '/execute/sync', { script, args });
  }

  /** `script` gets its arguments and, last, the callback that ends it. */
  executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.send('POST', '/execute/async', { script, args });
  }

  async findElement(css: string): Promise<ElementRef> {
    const value = await this.send<Record<string, string>>('POST', '/element', {
      using: 'css selector',
      value: css,
    });
    const ref = value[ELEMENT_KEY];
    if (!ref) throw new Error(`no element reference for ${css}`);
    return ref;
  }

  click(element: ElementRef): Promise<void> {
    return this.send('POST', `/element/${element}/click`, {});
  }

  sendKeys(element: ElementRef, text: string): Promise<void> {
    return this.send('POST', `/element/${element}/value`, { text });
  }

  async screenshot(): Promise<Buffer> {
    return Buffer.from(await this.send<string>('GET', '/screenshot'), 'base64');
  }

  setTimeouts(timeouts: { script?: number; pageLoad?: number; implicit?: number }): Promise<void> {
    return this.send('POST', '/timeouts', timeouts);
  }
}

async function command<T>(baseUrl: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${baseUrl}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const text = await response.text();
  let parsed: { value?: unknown } = {};
  try {
    parsed = JSON.parse(text) as { value?: unknown };
  } catch {
    throw new Error(`WebDriver ${method} ${path}: HTTP ${response.status} ${text.slice(0, 200)}`);
  }
  const value = parsed.value as { error?: string; message?: string } | null | undefined;
  if (!response.ok || (value && typeof value === 'object' && 'error' in value && value.error)) {
    throw new WebDriverError(value?.error ?? `HTTP ${response.status}`, value?.message ?? text);
  }
  return parsed.value as T;
}
