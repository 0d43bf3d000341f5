// The connection state machine of the realtime channel: ticket, socket, handshake timer,
// back-off, blocking and the receipt of frames. Every callback carries the generation it was
// started in, so late replies and timers of an abandoned attempt do nothing.
import { reconnectDelay } from './backoff';
import {
  CONNECT_FAILED_CODE,
  DISCONNECTED_MESSAGE,
  failureFacts,
  isTicketFailureCode,
  RealtimeFailure,
  safeErrorText,
} from './errors';
import type { ConnectionStatus, RealtimeEvent, RealtimeMode, ReconcileReason } from './events';
import type { RealtimeErrorRecord, RealtimeStore } from './store';
import { validateTicket } from './ticket';
import { validateFrame } from './validation';

export const HANDSHAKE_TIMEOUT_MS = 10000;
export const DEDUP_WINDOW = 500;
export const RECONCILE_SIGNAL_INTERVAL_MS = 1000;

export interface SocketHandlers {
  open(): void;
  message(data: unknown): void;
  error(): void;
  close(code: number): void;
}

export interface SocketConnection {
  close(): void;
}

export type SocketFactory = (url: string, handlers: SocketHandlers) => SocketConnection;

export interface Scheduler {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export type TelemetryName =
  | 'connect_attempt'
  | 'connected'
  | 'disconnected'
  | 'reconnect_scheduled'
  | 'event_received'
  | 'unknown_event'
  | 'malformed_event'
  | 'ticket_or_connect_failed'
  | 'access_blocked';

export interface RealtimeClientDeps {
  store: RealtimeStore;
  /** POSTs the ticket operation; resolves with the reply's `data`, rejects with an ApiError. */
  requestTicket(signal: AbortSignal): Promise<unknown>;
  openSocket: SocketFactory;
  scheduler: Scheduler;
  random(): number;
  /** Server clock, epoch milliseconds. */
  now(): number;
  /** Local monotonic-enough clock for throttling. */
  localNow(): number;
  /** A validated, first-seen event: the manager filters, checks gaps, records and dispatches. */
  deliver(event: RealtimeEvent): void;
  reconcile(reason: ReconcileReason, conversationId?: string): void;
  /** The server revoked access: reload the permission set. */
  accessRevoked(): void;
  telemetry(name: TelemetryName, details?: Readonly<Record<string, unknown>>): void;
}

/** Wraps the web view's WebSocket; text frames are passed on as they are. */
export function browserSocketFactory(
  create: (url: string) => WebSocket = (url) => new WebSocket(url),
): SocketFactory {
  return (url, handlers) => {
    const socket = create(url);
    socket.onopen = () => handlers.open();
    socket.onmessage = (event: MessageEvent) => handlers.message(event.data);
    socket.onerror = () => handlers.error();
    socket.onclose = (event: CloseEvent) => handlers.close(event.code);
    return {
      close: () => {
        socket.onopen = null;
        socket.onmessage = null;
        socket.onerror = null;
        socket.onclose = null;
        if (socket.readyState === WebSocket.CONNECTING || socket.readyState === WebSocket.OPEN) {
          socket.close(1000);
        }
      },
    };
  };
}

interface Block {
  code: string;
  message: string;
  revoked: boolean;
}

export class RealtimeClient {
  private wanted = false;
  private identityKey: string | null = null;
  private mode: RealtimeMode = 'ACTIVE';
  private online = true;
  private blocked = false;
  private generation = 0;
  private attempt = 0;
  private ticketRequest: AbortController | null = null;
  private socket: SocketConnection | null = null;
  private handshakeTimer: unknown = null;
  private retryTimer: unknown = null;
  private readonly seenIds = new Set<string>();
  private readonly seenOrder: string[] = [];
  private readonly lastSignalAt = new Map<ReconcileReason, number>();

  constructor(private readonly deps: RealtimeClientDeps) {}

  /** Starts (or keeps) the channel for `identityKey`; a new identity starts afresh. */
  start(identityKey: string): void {
    if (this.wanted && identityKey === this.identityKey) {
      this.connect();
      return;
    }
    this.cancelAll();
    this.wanted = true;
    this.identityKey = identityKey;
    this.blocked = false;
    this.attempt = 0;
    this.seenIds.clear();
    this.seenOrder.length = 0;
    this.deps.store.updateConnection({
      identityKey,
      reconnectAttempt: 0,
      lastError: null,
      status: this.restingStatus(),
    });
    this.deps.reconcile('STARTUP');
    this.connect();
  }

  stop(): void {
    this.cancelAll();
    this.wanted = false;
    this.identityKey = null;
    this.blocked = false;
    this.attempt = 0;
    this.deps.store.updateConnection({ identityKey: null, status: 'IDLE', reconnectAttempt: 0 });
  }

  setMode(mode: RealtimeMode): void {
    if (mode === this.mode) return;
    this.mode = mode;
    if (mode === 'DISABLED') {
      this.cancelAll();
      if (this.wanted) {
        this.deps.store.updateConnection({ status: 'DISABLED' });
        this.deps.reconcile('MODULE_DISABLED');
      }
      return;
    }
    if (!this.wanted) return;
    this.deps.store.updateConnection({ status: this.restingStatus() });
    this.connect();
  }

  setOnline(online: boolean): void {
    if (online === this.online) return;
    this.online = online;
    if (!online) {
      this.cancelAll();
      if (this.wanted && !this.blocked && this.mode !== 'DISABLED') {
        this.deps.store.updateConnection({ status: 'OFFLINE' });
      }
      return;
    }
    if (!this.wanted) return;
    if (!this.blocked && this.mode !== 'DISABLED') {
      this.deps.store.updateConnection({ status: 'DEGRADED' });
    }
    this.deps.reconcile('NETWORK_ONLINE');
    this.connect();
  }

  /** The window came to the front: catch up over HTTP unless the socket is live. */
  foreground(): void {
    if (!this.wanted) return;
    if (this.status() !== 'CONNECTED') this.deps.reconcile('FOREGROUND');
    this.connect();
  }

  /** The operator asked to try again: lifts a block and restarts from attempt 0. */
  retry(): void {
    if (!this.wanted) return;
    this.blocked = false;
    this.attempt = 0;
    this.clearRetryTimer();
    this.deps.store.updateConnection({ reconnectAttempt: 0 });
    if (this.status() === 'BLOCKED') {
      this.deps.store.updateConnection({ status: this.restingStatus() });
    }
    this.deps.reconcile('MANUAL');
    this.connect();
  }

  isBlocked(): boolean {
    return this.blocked;
  }

  private status(): ConnectionStatus {
    return this.deps.store.getConnectionSnapshot().status;
  }

  private restingStatus(): ConnectionStatus {
    if (this.mode === 'DISABLED') return 'DISABLED';
    if (!this.online) return 'OFFLINE';
    return 'IDLE';
  }

  private isoNow(): string {
    return new Date(this.deps.now()).toISOString();
  }

  private errorRecord(code: string, message: string, retryable: boolean): RealtimeErrorRecord {
    return { at: this.isoNow(), code, message, retryable };
  }

  private connect(): void {
    if (
      !this.wanted ||
      this.identityKey === null ||
      this.mode === 'DISABLED' ||
      !this.online ||
      this.blocked ||
      this.socket !== null ||
      this.ticketRequest !== null ||
      this.retryTimer !== null
    ) {
      return;
    }
    this.generation += 1;
    const generation = this.generation;
    const request = new AbortController();
    this.ticketRequest = request;
    this.deps.store.updateConnection({ status: 'CONNECTING' });
    this.deps.telemetry('connect_attempt', { attempt: this.attempt });
    let ticketReply: Promise<unknown>;
    try {
      ticketReply = this.deps.requestTicket(request.signal);
    } catch (error) {
      ticketReply = Promise.reject(error);
    }
    ticketReply.then(
      (data) => {
        if (generation !== this.generation) return;
        this.ticketRequest = null;
        let url: string;
        try {
          url = validateTicket(data).connectionUrl;
        } catch (error) {
          this.ticketFailed(error);
          return;
        }
        this.openSocket(generation, url);
      },
      (error: unknown) => {
        if (generation !== this.generation) return;
        this.ticketRequest = null;
        this.ticketFailed(error);
      },
    );
  }

  private openSocket(generation: number, url: string): void {
    let connection: SocketConnection | null = null;
    const current = () => generation === this.generation && this.socket === connection;
    try {
      connection = this.deps.openSocket(url, {
        open: () => {
          if (!current()) return;
          this.clearHandshakeTimer();
          this.attempt = 0;
          const snapshot = this.deps.store.getConnectionSnapshot();
          this.deps.store.updateConnection({
            status: 'CONNECTED',
            connectedAt: this.isoNow(),
            connectionEpoch: snapshot.connectionEpoch + 1,
            reconnectAttempt: 0,
            lastError: null,
          });
          this.deps.telemetry('connected');
          this.deps.reconcile('CONNECTED');
        },
        message: (data) => {
          if (current()) this.receive(data);
        },
        error: () => {
          if (!current()) return;
          this.dropSocket();
          this.markDisconnected('SOCKET_ERROR', 'REALTIME_SOCKET_ERROR');
          this.scheduleReconnect();
        },
        close: (code) => {
          if (!current()) return;
          this.dropSocket();
          this.markDisconnected('SOCKET_CLOSED', 'REALTIME_SOCKET_CLOSED', undefined, code);
          this.scheduleReconnect();
        },
      });
    } catch (error) {
      // The web view refuses the address outright (for example a malformed URL).
      this.ticketFailed(error);
      return;
    }
    this.socket = connection;
    this.handshakeTimer = this.deps.scheduler.setTimeout(() => {
      this.handshakeTimer = null;
      if (!current()) return;
      this.dropSocket();
      this.markDisconnected('HANDSHAKE_TIMEOUT', 'REALTIME_HANDSHAKE_TIMEOUT');
      this.scheduleReconnect();
    }, HANDSHAKE_TIMEOUT_MS);
  }

  private ticketFailed(error: unknown): void {
    const facts =
      error instanceof RealtimeFailure
        ? { code: error.code, message: error.message, status: undefined, retryAfterMs: undefined }
        : failureFacts(error);
    this.deps.telemetry('ticket_or_connect_failed', { code: facts.code, status: facts.status });
    const message =
      error instanceof RealtimeFailure ? error.message : safeErrorText(facts.code, facts.message);
    if (facts.status === 401 || facts.status === 403) {
      this.block({ code: facts.code, message, revoked: true });
    } else if (facts.code === 'COMMUNICATION_MODULE_DISABLED') {
      this.disableModule(facts.code, message);
    } else if (isTicketFailureCode(facts.code)) {
      this.block({ code: facts.code, message, revoked: false });
    } else {
      this.deps.store.updateConnection({
        status: 'DEGRADED',
        lastError: this.errorRecord(facts.code || CONNECT_FAILED_CODE, message, true),
      });
      this.scheduleReconnect(facts.status === 429 ? (facts.retryAfterMs ?? 0) : 0);
    }
  }

  private disableModule(code: string, message: string): void {
    this.cancelAll();
    this.mode = 'DISABLED';
    this.deps.store.updateConnection({
      status: 'DISABLED',
      lastError: this.errorRecord(code, message, false),
    });
    this.deps.reconcile('MODULE_DISABLED');
  }

  private block({ code, message, revoked }: Block): void {
    this.cancelAll();
    this.blocked = true;
    this.deps.store.updateConnection({
      status: 'BLOCKED',
      lastError: this.errorRecord(code, message, false),
    });
    this.deps.telemetry('access_blocked', { code, revoked });
    if (revoked) this.deps.accessRevoked();
  }

  private markDisconnected(
    reason: ReconcileReason,
    code: string,
    serverMessage?: string,
    closeCode?: number,
  ): void {
    const message =
      serverMessage !== undefined ? safeErrorText(code, serverMessage) : DISCONNECTED_MESSAGE;
    const record = this.errorRecord(code, message, true);
    this.deps.store.updateConnection({
      status: 'DEGRADED',
      lastDisconnectedAt: record.at,
      lastError: closeCode === undefined ? record : { ...record, closeCode },
    });
    this.deps.telemetry('disconnected', { reason, code, closeCode });
    this.deps.reconcile(reason);
  }

  private scheduleReconnect(minimumMs = 0): void {
    if (!this.wanted || this.blocked || this.mode === 'DISABLED' || this.retryTimer !== null) {
      return;
    }
    if (!this.online) {
      this.deps.store.updateConnection({ status: 'OFFLINE' });
      return;
    }
    const delay = reconnectDelay(this.attempt, this.deps.random(), minimumMs);
    this.attempt += 1;
    this.deps.store.count('reconnects');
    this.deps.store.updateConnection({ status: 'DEGRADED', reconnectAttempt: this.attempt });
    this.deps.telemetry('reconnect_scheduled', { delay, attempt: this.attempt });
    this.retryTimer = this.deps.scheduler.setTimeout(() => {
      this.retryTimer = null;
      this.connect();
    }, delay);
  }

  private receive(data: unknown): void {
    const result = validateFrame(data);
    if (result.kind !== 'ok') {
      const unknown = result.kind === 'unknown';
      this.deps.store.count(unknown ? 'unknownEvents' : 'malformedEvents');
      this.deps.telemetry(unknown ? 'unknown_event' : 'malformed_event', {
        detail: unknown ? result.eventType : result.reason,
      });
      this.signal(unknown ? 'UNKNOWN_EVENT' : 'MALFORMED_EVENT');
      return;
    }
    const event = result.event;
    if (this.seenIds.has(event.eventId)) {
      this.deps.store.count('deduplicatedEvents');
      return;
    }
    this.remember(event.eventId);
    this.deps.store.count('receivedEvents');
    this.deps.telemetry('event_received', { eventType: event.eventType });
    this.deps.deliver(event);
    if (event.eventType === 'system.error') this.serverError(event.data);
  }

  private serverError(error: { code: string; message: string; retryable: boolean }): void {
    const message = safeErrorText(error.code, error.message);
    if (error.code === 'COMMUNICATION_MODULE_DISABLED') {
      this.disableModule(error.code, message);
    } else if (error.code === 'REALTIME_ACCESS_REVOKED') {
      this.block({ code: error.code, message, revoked: true });
    } else if (!error.retryable) {
      this.block({ code: error.code, message, revoked: false });
    } else {
      this.cancelAll();
      const reason =
        error.code === 'REALTIME_VALIDATION_UNAVAILABLE'
          ? 'VALIDATION_UNAVAILABLE'
          : 'SYNC_REQUIRED';
      this.markDisconnected(reason, error.code, error.message);
      this.scheduleReconnect();
    }
  }

  /** Raises a reconcile for bad frames at most once per second, so a flood costs one re-read. */
  private signal(reason: 'MALFORMED_EVENT' | 'UNKNOWN_EVENT'): void {
    const at = this.deps.localNow();
    const last = this.lastSignalAt.get(reason);
    if (last !== undefined && at - last < RECONCILE_SIGNAL_INTERVAL_MS) return;
    this.lastSignalAt.set(reason, at);
    this.deps.reconcile(reason);
  }

  private remember(eventId: string): void {
    this.seenIds.add(eventId);
    this.seenOrder.push(eventId);
    if (this.seenOrder.length > DEDUP_WINDOW) {
      const oldest = this.seenOrder.shift();
      if (oldest !== undefined) this.seenIds.delete(oldest);
    }
  }

  private dropSocket(): void {
    this.clearHandshakeTimer();
    const socket = this.socket;
    this.socket = null;
    socket?.close();
  }

  private clearHandshakeTimer(): void {
    if (this.handshakeTimer !== null) this.deps.scheduler.clearTimeout(this.handshakeTimer);
    this.handshakeTimer = null;
  }

  private clearRetryTimer(): void {
    if (this.retryTimer !== null) this.deps.scheduler.clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  /** Abandons the socket, a running ticket request and both timers. */
  private cancelAll(): void {
    this.generation += 1;
    this.ticketRequest?.abort();
    this.ticketRequest = null;
    this.dropSocket();
    this.clearRetryTimer();
  }
}
