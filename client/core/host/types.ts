// The one typed surface through which the console client reaches the desktop host.
// Screens and core modules take a `Host` (from `getHost()`), never `window.webkit` directly,
// so tests can hand them the in-memory fake instead.

export type WindowLabel = 'login' | 'main';

/** Payload of "krov:windows-jump-list-action-queued" and of the pending-action command. */
export interface PendingWindowsJumpListAction {
  id: string;
  action: string;
}

export interface RememberedAccount {
  account: string;
  expired: boolean;
}

export interface RememberedLogin {
  account: string;
  password: string;
}

export interface NativeUploadResponse {
  body: string;
  headers: [string, string][];
  status: number;
  statusText: string;
}

/** Argument and reply types of every bridge command. */
export interface HostCommands {
  exit_app: { args: Record<string, never>; reply: null };
  list_remembered_accounts: {
    args: { apiBaseUrl: string; accounts: string[] };
    reply: RememberedAccount[];
  };
  read_remembered_login: {
    args: { apiBaseUrl: string; account: string };
    reply: RememberedLogin | null;
  };
  save_remembered_login: {
    args: { apiBaseUrl: string; account: string; password: string };
    reply: null;
  };
  clear_remembered_login: { args: { apiBaseUrl: string; account: string }; reply: null };
  replace_windows_jump_list_tasks: { args: { actions: string[] }; reply: null };
  get_pending_windows_jump_list_action: {
    args: Record<string, never>;
    reply: PendingWindowsJumpListAction | null;
  };
  acknowledge_windows_jump_list_action: { args: { id: string }; reply: boolean };
  clear_pending_windows_jump_list_action: { args: Record<string, never>; reply: null };
}

export type HostCommandName = keyof HostCommands;

/** A request made on the pages' behalf by the host's HTTP facility (URL scope checked there). */
export interface HostHttpRequest {
  method: string;
  url: string;
  headers: [string, string][];
  body?: Uint8Array | string;
  signal?: AbortSignal;
}

export interface HostHttpResponse {
  status: number;
  statusText: string;
  /** Header names lower-cased, in arrival order; repeated headers appear repeatedly. */
  headers: [string, string][];
  body: Uint8Array;
}

export interface AppInfo {
  name: string;
  version: string;
  identifier: string;
}

export interface WindowControl {
  show(): Promise<void>;
  hide(): Promise<void>;
  center(): Promise<void>;
  setFocus(): Promise<void>;
  minimize(): Promise<void>;
  unminimize(): Promise<void>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  isVisible(): Promise<boolean>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isFocused(): Promise<boolean>;
}

export type Unlisten = () => void;

export interface UpdateInfo {
  version: string;
  notes: string;
  pubDate: string | null;
}

export type UpdateProgress =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' };

export interface Host {
  /** Label of the window this page runs in. */
  readonly label: string;
  invoke<K extends HostCommandName>(
    command: K,
    args: HostCommands[K]['args'],
  ): Promise<HostCommands[K]['reply']>;
  /** "upload_admin_attachment": the bytes travel raw, the two x-krov-upload-* headers alongside. */
  uploadAttachment(
    body: Blob | ArrayBuffer | Uint8Array,
    headers: { url: string; authorization: string | null },
  ): Promise<NativeUploadResponse>;
  /** Emit to every window, or to the one window named by `target`. */
  emit(event: string, payload?: unknown, target?: string): Promise<void>;
  /** Listen for an event addressed to this window (from another window or from the host). */
  listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten;
  /** Window control for this window, or another window by label. */
  window(label?: string): WindowControl;
  /** Asks the host for the window with this label: its control, or null when it does not exist. */
  findWindow(label: string): Promise<WindowControl | null>;
  /** The main window's close request is handed to the page instead of closing it. */
  onCloseRequested(handler: () => void): Unlisten;
  app(): Promise<AppInfo>;
  http(request: HostHttpRequest): Promise<HostHttpResponse>;
  openUrl(url: string): Promise<void>;
  restart(): Promise<void>;
  clipboardWriteText(text: string): Promise<void>;
  /** The clipboard's text, whichever program put it there; "" when it holds no text. */
  clipboardReadText(): Promise<string>;
  updater: {
    check(): Promise<UpdateInfo | null>;
    downloadAndInstall(onProgress: (progress: UpdateProgress) => void): Promise<void>;
  };
}
