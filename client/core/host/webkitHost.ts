// The real host: every call is a POST to the app scheme's "/_host/" paths, answered by the
// desktop host; events from the host arrive through `window.__krovHostReceive`.
import { HostHttpError, type HostHttpFailureKind } from './errors';
import type {
  AppInfo,
  Host,
  HostCommandName,
  HostCommands,
  HostHttpRequest,
  HostHttpResponse,
  NativeUploadResponse,
  Unlisten,
  UpdateInfo,
  UpdateProgress,
  WindowControl,
} from './types';

declare global {
  interface Window {
    __krovHostReceive?: (event: string, payload: unknown) => void;
  }
}

/** Host-internal events; page event names cannot take this form. */
const CLOSE_REQUESTED = 'krov-host:close-requested';
const UPDATE_PROGRESS = 'krov-host:update-progress';

type Listener = (payload: unknown) => void;

/** Posts to the host; a non-2xx answer carries the failure text as its body. */
async function post(
  path: string,
  body: BodyInit | null,
  headers: Record<string, string> = {},
  signal?: AbortSignal,
) {
  return fetch(`/_host/${path}`, { method: 'POST', body, headers, signal });
}

async function call<T>(path: string, args: unknown): Promise<T> {
  const response = await post(path, JSON.stringify(args ?? {}), {
    'content-type': 'application/json',
  });
  const text = await response.text();
  // The reason of a failed call is the host's sentence itself.
  if (!response.ok) return Promise.reject(text);
  return (text.length > 0 ? JSON.parse(text) : null) as T;
}

function facility<T = void>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return call<T>(`facility/${name}`, args);
}

export class WebKitHost implements Host {
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly closeHandlers = new Set<() => void>();
  private httpSequence = 0;

  constructor(readonly label: string) {}

  /** Entry point of the host's events into this page. */
  receive(event: string, payload: unknown): void {
    if (event === CLOSE_REQUESTED) {
      for (const handler of [...this.closeHandlers]) handler();
      return;
    }
    for (const listener of [...(this.listeners.get(event) ?? [])]) {
      try {
        listener(payload);
      } catch (error) {
        console.error('[KROV Admin][host-event]', event, error);
      }
    }
  }

  invoke<K extends HostCommandName>(
    command: K,
    args: HostCommands[K]['args'],
  ): Promise<HostCommands[K]['reply']> {
    return call<HostCommands[K]['reply']>(`invoke/${command}`, args);
  }

  async uploadAttachment(
    body: Blob | ArrayBuffer | Uint8Array,
    headers: { url: string; authorization: string | null },
  ): Promise<NativeUploadResponse> {
    // The bytes travel as the request body itself, never re-encoded.
    const response = await post('invoke/upload_admin_attachment', body as BodyInit, {
      'x-krov-upload-url': headers.url,
      'x-krov-upload-authorization': headers.authorization ?? '',
    });
    const text = await response.text();
    if (!response.ok) return Promise.reject(text);
    return JSON.parse(text) as NativeUploadResponse;
  }

  emit(event: string, payload?: unknown, target?: string): Promise<void> {
    return facility('emit', {
      event,
      payload: payload ?? null,
      ...(target !== undefined ? { target } : {}),
    });
  }

  listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    const listener = handler as Listener;
    set.add(listener);
    return () => {
      set.delete(listener);
    };
  }

  window(label?: string): WindowControl {
    const target = label === undefined ? {} : { label };
    const op =
      <T = void>(name: string) =>
      () =>
        facility<T>('window', { ...target, op: name });
    return {
      show: op('show'),
      hide: op('hide'),
      center: op('center'),
      setFocus: op('setFocus'),
      minimize: op('minimize'),
      unminimize: op('unminimize'),
      maximize: op('maximize'),
      unmaximize: op('unmaximize'),
      toggleMaximize: op('toggleMaximize'),
      close: op('close'),
      startDragging: op('startDragging'),
      isVisible: op<boolean>('isVisible'),
      isMaximized: op<boolean>('isMaximized'),
      isMinimized: op<boolean>('isMinimized'),
      isFocused: op<boolean>('isFocused'),
    };
  }

  async findWindow(label: string): Promise<WindowControl | null> {
    const exists = await facility<boolean>('window', { label, op: 'exists' });
    return exists ? this.window(label) : null;
  }

  onCloseRequested(handler: () => void): Unlisten {
    this.closeHandlers.add(handler);
    if (this.closeHandlers.size === 1) void this.interceptClose(true);
    return () => {
      if (this.closeHandlers.delete(handler) && this.closeHandlers.size === 0) {
        void this.interceptClose(false);
      }
    };
  }

  private interceptClose(enabled: boolean): Promise<void> {
    return facility('intercept-close', { enabled }).catch((error: unknown) => {
      console.error('[KROV Admin][host-close]', error);
    });
  }

  app(): Promise<AppInfo> {
    return facility<AppInfo>('app-info');
  }

  async http(request: HostHttpRequest): Promise<HostHttpResponse> {
    const { signal } = request;
    if (signal?.aborted) throw new DOMException('请求已取消。', 'AbortError');
    this.httpSequence += 1;
    const id = `${this.label}-${this.httpSequence}`;
    const meta = JSON.stringify({
      id,
      method: request.method,
      url: request.url,
      headers: request.headers,
    });
    const body =
      request.body === undefined
        ? null
        : typeof request.body === 'string'
          ? request.body
          : (request.body as BodyInit);
    const sent = post('http', body, { 'x-krov-http': encodeURIComponent(meta) }, signal).then(
      async (response) => {
        const replyMeta = response.headers.get('x-krov-http-response');
        if (!response.ok || replyMeta === null) {
          const kind = (response.headers.get('x-krov-http-failure') ??
            'network') as HostHttpFailureKind;
          throw new HostHttpError(await response.text(), kind);
        }
        const parsed = JSON.parse(decodeURIComponent(replyMeta)) as Omit<HostHttpResponse, 'body'>;
        // The body streams in after the head; a transfer broken halfway fails the whole reply.
        const received = await response.arrayBuffer().catch((error: unknown) => {
          if (signal?.aborted) throw new DOMException('请求已取消。', 'AbortError');
          throw new HostHttpError(
            `网络请求失败：${error instanceof Error ? error.message : String(error)}`,
            'network',
          );
        });
        return { ...parsed, body: new Uint8Array(received) };
      },
    );
    if (!signal) return sent;
    return new Promise<HostHttpResponse>((resolve, reject) => {
      const onAbort = () => {
        void facility('http-cancel', { id }).catch(() => undefined);
        reject(new DOMException('请求已取消。', 'AbortError'));
      };
      signal.addEventListener('abort', onAbort, { once: true });
      sent.then(resolve, reject).finally(() => signal.removeEventListener('abort', onAbort));
    });
  }

  openUrl(url: string): Promise<void> {
    return facility('open-url', { url });
  }

  restart(): Promise<void> {
    return facility('restart');
  }

  clipboardWriteText(text: string): Promise<void> {
    return facility('clipboard-write', { text });
  }

  clipboardReadText(): Promise<string> {
    return facility<string>('clipboard-read');
  }

  /** First render of this window, for the start-up figures. */
  reportReady(): Promise<void> {
    return facility('ready', { firstRenderMs: performance.now() });
  }

  updater = {
    check: (): Promise<UpdateInfo | null> => facility<UpdateInfo | null>('updater-check'),
    downloadAndInstall: async (onProgress: (progress: UpdateProgress) => void): Promise<void> => {
      const unlisten = this.listen<UpdateProgress>(UPDATE_PROGRESS, onProgress);
      try {
        await facility('updater-install');
      } finally {
        unlisten();
      }
    },
  };
}

/**
 * Installs the real host for this window, from what the desktop host injected at document
 * start. Throws outside the desktop host: the console cannot run in a plain browser.
 */
export function createWebKitHost(): WebKitHost {
  const label = window.__KROV_HOST__?.label;
  if (!label) throw new Error('KROV Admin runs only inside its desktop host');
  const host = new WebKitHost(label);
  window.__krovHostReceive = (event, payload) => host.receive(event, payload);
  return host;
}
