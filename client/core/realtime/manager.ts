// The realtime manager of the main window: owns the client and the store, keeps out events the
// admin may not see, detects gaps, and hands events and reconcile signals to the screens.
import { createThrottledDiagnostic } from '@/core/diagnostics';
import { RealtimeClient, type RealtimeClientDeps, type TelemetryName } from './client';
import { safeErrorText } from './errors';
import type {
  RealtimeEvent,
  RealtimeEventOf,
  RealtimeEventType,
  RealtimeMode,
  ReconcileReason,
} from './events';
import { RealtimeStore } from './store';

export const DIAGNOSTIC_INTERVAL_MS = 30000;
export const DIAGNOSTIC_TAG = 'realtime';

export interface RealtimePermissions {
  /** communication-center.read */
  readonly communication: boolean;
  /** notification-center.read */
  readonly inbox: boolean;
  /** notification-center.read or notification-center.publish */
  readonly announcements: boolean;
}

export interface ReconcileScope {
  readonly conversationId?: string;
}

export type RealtimeEventListener = (event: RealtimeEvent) => void;
export type ReconcileListener = (reason: ReconcileReason, scope: ReconcileScope) => void;
export type EventTypes = readonly RealtimeEventType[] | 'all';

interface Registration {
  readonly types: ReadonlySet<RealtimeEventType> | 'all';
  readonly listener: RealtimeEventListener;
}

export type RealtimeManagerDeps = Omit<
  RealtimeClientDeps,
  'store' | 'deliver' | 'reconcile' | 'telemetry'
> & {
  /** Writes a failure to the developer console, at most once per 30000 ms per source. */
  report?: (source: string, ...details: unknown[]) => void;
};

const LOGGED_TELEMETRY: ReadonlySet<TelemetryName> = new Set([
  'ticket_or_connect_failed',
  'access_blocked',
]);

export function handlerAlreadyRegistered(id: string): string {
  return `实时处理器 ${id} 已注册`;
}

function toSet(types: EventTypes): ReadonlySet<RealtimeEventType> | 'all' {
  return types === 'all' ? 'all' : new Set(types);
}

function accepts(registration: Registration, type: RealtimeEventType): boolean {
  return registration.types === 'all' || registration.types.has(type);
}

export class RealtimeManager {
  readonly store = new RealtimeStore();
  private readonly client: RealtimeClient;
  private readonly report: (source: string, ...details: unknown[]) => void;
  private identityKey: string | null = null;
  private permissions: RealtimePermissions = {
    communication: true,
    inbox: false,
    announcements: false,
  };
  private readonly subscribers = new Set<Registration>();
  private readonly handlers = new Map<string, Registration>();
  private readonly reconcilers = new Set<ReconcileListener>();

  constructor(deps: RealtimeManagerDeps) {
    this.report =
      deps.report ??
      createThrottledDiagnostic(DIAGNOSTIC_TAG, DIAGNOSTIC_INTERVAL_MS, deps.localNow);
    this.client = new RealtimeClient({
      ...deps,
      store: this.store,
      deliver: (event) => this.deliver(event),
      reconcile: (reason, conversationId) => this.reconcile(reason, conversationId),
      telemetry: (name, details) => {
        if (LOGGED_TELEMETRY.has(name)) this.report(`telemetry:${name}`, details);
      },
    });
  }

  /** "ADMIN:" + user id while the channel should run, null to stop it and forget its state. */
  setSession(identityKey: string | null): void {
    if (identityKey === this.identityKey) return;
    const previous = this.identityKey;
    this.identityKey = identityKey;
    if (identityKey === null) {
      this.client.stop();
      this.store.reset();
      return;
    }
    if (previous !== null) this.store.reset();
    this.client.start(identityKey);
  }

  setMode(mode: RealtimeMode): void {
    this.client.setMode(mode);
  }

  setOnline(online: boolean): void {
    this.client.setOnline(online);
  }

  foreground(): void {
    this.client.foreground();
  }

  retry(): void {
    this.client.retry();
  }

  setPermissions(permissions: RealtimePermissions): void {
    this.permissions = permissions;
    if (!permissions.inbox) this.store.clearLatestNotification();
  }

  setNotificationPermissions(inbox: boolean, announcements: boolean): void {
    this.setPermissions({ ...this.permissions, inbox, announcements });
  }

  subscribeEvent(types: EventTypes, listener: RealtimeEventListener): () => void {
    const registration: Registration = { types: toSet(types), listener };
    this.subscribers.add(registration);
    return () => {
      this.subscribers.delete(registration);
    };
  }

  /** One handler per id: a second registration under the same id is a programming error. */
  registerHandler(id: string, types: EventTypes, handle: RealtimeEventListener): () => void {
    if (this.handlers.has(id)) throw new Error(handlerAlreadyRegistered(id));
    const registration: Registration = { types: toSet(types), listener: handle };
    this.handlers.set(id, registration);
    return () => {
      if (this.handlers.get(id) === registration) this.handlers.delete(id);
    };
  }

  onReconcile(listener: ReconcileListener): () => void {
    this.reconcilers.add(listener);
    return () => {
      this.reconcilers.delete(listener);
    };
  }

  subscribe(listener: () => void): () => void {
    return this.store.subscribe(listener);
  }

  getSnapshot() {
    return this.store.getSnapshot();
  }

  getConnectionSnapshot() {
    return this.store.getConnectionSnapshot();
  }

  private visible(event: RealtimeEvent): boolean {
    const { communication, inbox, announcements } = this.permissions;
    switch (event.eventType) {
      case 'admin.permissions.changed':
        return true;
      case 'notification.created':
        return communication && inbox;
      case 'notification.announcement.published':
      case 'notification.announcement.cancelled':
        return communication && announcements;
      default:
        return communication;
    }
  }

  private deliver(event: RealtimeEvent): void {
    if (!this.visible(event)) return;
    this.checkGaps(event);
    this.store.record(event, this.permissions.inbox);
    if (event.eventType === 'system.error') {
      this.store.updateConnection({
        lastError: {
          at: event.occurredAt,
          code: event.data.code,
          message: safeErrorText(event.data.code, event.data.message),
          retryable: event.data.retryable,
        },
      });
    }
    for (const registration of [...this.subscribers]) {
      if (!accepts(registration, event.eventType)) continue;
      try {
        registration.listener(event);
      } catch (error) {
        this.report(`subscriber:${event.eventType}`, error);
      }
    }
    for (const [id, registration] of [...this.handlers]) {
      if (!accepts(registration, event.eventType)) continue;
      try {
        registration.listener(event);
      } catch (error) {
        this.report(`handler:${id}`, error);
      }
    }
  }

  private checkGaps(event: RealtimeEvent): void {
    if (event.eventType === 'message.created') {
      const message = (event as RealtimeEventOf<'message.created'>).data.message;
      const known = this.store.latestMessageOf(message.conversationId);
      if (!known) return;
      if (
        message.sequence > known.sequence + 1 ||
        (message.sequence === known.sequence && message.id !== known.id)
      ) {
        this.reconcile('SEQUENCE_GAP', message.conversationId);
      }
    } else if (event.eventType === 'conversation.updated') {
      const known = this.store.projectionOf(event.data.id);
      if (!known) return;
      if (event.data.latestSequence > known.latestSequence + 1) {
        this.reconcile('SEQUENCE_GAP', event.data.id);
      }
      if (event.data.version > known.version + 1) this.reconcile('VERSION_GAP', event.data.id);
    }
  }

  private reconcile(reason: ReconcileReason, conversationId?: string): void {
    const scope: ReconcileScope = conversationId === undefined ? {} : { conversationId };
    for (const listener of [...this.reconcilers]) {
      try {
        listener(reason, scope);
      } catch (error) {
        this.report('reconcile', error);
      }
    }
  }
}
