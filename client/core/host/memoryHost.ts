// In-memory stand-in for the desktop host, for tests: commands are answered by handlers the
// test registers, events travel between the fake windows of one `MemoryHostHub`.
import type {
  AppInfo,
  Host,
  HostCommandName,
  HostCommands,
  HostHttpRequest,
  HostHttpResponse,
  NativeUploadResponse,
  Unlisten,
  WindowControl,
} from './types';

type CommandHandler<K extends HostCommandName> = (
  args: HostCommands[K]['args'],
  label: string,
) => HostCommands[K]['reply'] | Promise<HostCommands[K]['reply']>;

export interface FakeWindowState {
  visible: boolean;
  maximized: boolean;
  minimized: boolean;
  focused: boolean;
}

export class MemoryHostHub {
  readonly windows = new Map<string, MemoryHost>();
  readonly calls: { label: string; command: string; args: unknown }[] = [];
  readonly commands = new Map<string, CommandHandler<HostCommandName>>();
  httpHandler: (req: HostHttpRequest) => Promise<HostHttpResponse> = () =>
    Promise.reject(new Error('no http handler'));
  uploadHandler: (
    body: Uint8Array,
    headers: { url: string; authorization: string | null },
  ) => Promise<NativeUploadResponse> = () => Promise.reject(new Error('no upload handler'));
  appInfo: AppInfo = { name: 'KROV Admin', version: '0.2.4', identifier: 'com.krov.admin' };
  /** One clipboard shared by every fake window, as on the desktop. */
  clipboard = '';

  window(label: string, state: Partial<FakeWindowState> = {}): MemoryHost {
    let host = this.windows.get(label);
    if (!host) {
      host = new MemoryHost(this, label, {
        visible: false,
        maximized: false,
        minimized: false,
        focused: false,
        ...state,
      });
      this.windows.set(label, host);
    }
    return host;
  }

  handle<K extends HostCommandName>(command: K, handler: CommandHandler<K>): void {
    this.commands.set(command, handler as unknown as CommandHandler<HostCommandName>);
  }

  deliver(event: string, payload: unknown, target?: string): void {
    for (const [label, host] of this.windows) {
      if (target === undefined || target === label) host.dispatch(event, payload);
    }
  }
}

export class MemoryHost implements Host {
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private readonly closeHandlers = new Set<() => void>();

  constructor(
    private readonly hub: MemoryHostHub,
    readonly label: string,
    readonly state: FakeWindowState,
  ) {}

  async invoke<K extends HostCommandName>(
    command: K,
    args: HostCommands[K]['args'],
  ): Promise<HostCommands[K]['reply']> {
    this.hub.calls.push({ label: this.label, command, args });
    const handler = this.hub.commands.get(command);
    if (!handler) throw `unknown command ${command}`;
    return (await handler(args, this.label)) as HostCommands[K]['reply'];
  }

  async uploadAttachment(
    body: Blob | ArrayBuffer | Uint8Array,
    headers: { url: string; authorization: string | null },
  ): Promise<NativeUploadResponse> {
    const bytes =
      body instanceof Uint8Array
        ? body
        : body instanceof ArrayBuffer
          ? new Uint8Array(body)
          : new Uint8Array(await body.arrayBuffer());
    return this.hub.uploadHandler(bytes, headers);
  }

  async emit(event: string, payload?: unknown, target?: string): Promise<void> {
    this.hub.deliver(event, payload ?? null, target);
  }

  listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    const h = handler as (payload: unknown) => void;
    set.add(h);
    return () => set.delete(h);
  }

  dispatch(event: string, payload: unknown): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h(payload);
  }

  requestClose(): void {
    for (const h of [...this.closeHandlers]) h();
  }

  window(label?: string): WindowControl {
    const target = label === undefined ? this : this.hub.window(label);
    const s = target.state;
    const set = (patch: Partial<FakeWindowState>) => async () => {
      Object.assign(s, patch);
    };
    return {
      show: set({ visible: true }),
      hide: set({ visible: false, focused: false }),
      center: async () => {},
      setFocus: set({ focused: true }),
      minimize: set({ minimized: true }),
      unminimize: set({ minimized: false }),
      maximize: set({ maximized: true }),
      unmaximize: set({ maximized: false }),
      toggleMaximize: async () => {
        s.maximized = !s.maximized;
      },
      // Closing destroys the window, as on the desktop.
      close: async () => {
        Object.assign(s, { visible: false, focused: false });
        if (this.hub.windows.get(target.label) === target) this.hub.windows.delete(target.label);
      },
      startDragging: async () => {},
      isVisible: async () => s.visible,
      isMaximized: async () => s.maximized,
      isMinimized: async () => s.minimized,
      isFocused: async () => s.focused,
    };
  }

  async findWindow(label: string): Promise<WindowControl | null> {
    return this.hub.windows.has(label) ? this.window(label) : null;
  }

  onCloseRequested(handler: () => void): Unlisten {
    this.closeHandlers.add(handler);
    return () => this.closeHandlers.delete(handler);
  }

  async app(): Promise<AppInfo> {
    return this.hub.appInfo;
  }

  http(request: HostHttpRequest): Promise<HostHttpResponse> {
    return this.hub.httpHandler(request);
  }

  async openUrl(): Promise<void> {}
  async restart(): Promise<void> {}
  async clipboardWriteText(text: string): Promise<void> {
    this.hub.clipboard = text;
  }
  async clipboardReadText(): Promise<string> {
    return this.hub.clipboard;
  }

  updater = {
    check: async () => null,
    downloadAndInstall: async () => {},
  };
}
