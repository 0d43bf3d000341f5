// In-memory state of the realtime channel: connection facts, the newest events and counters.
// Every map is bounded; when one would grow past its limit the entry inserted first goes.
import type {
  ChatMessage,
  ConnectionStatus,
  ParticipantType,
  RealtimeEvent,
  RealtimeEventType,
  RealtimeNotification,
} from './events';

export interface RealtimeErrorRecord {
  readonly at: string;
  readonly code: string;
  readonly message: string;
  readonly retryable: boolean;
  /** WebSocket close code, for "REALTIME_SOCKET_CLOSED". */
  readonly closeCode?: number;
}

export interface LastEventSummary {
  readonly eventId: string;
  readonly eventType: RealtimeEventType;
  readonly occurredAt: string;
  readonly requestId: string;
  readonly conversationId?: string;
  readonly sequence?: number;
  readonly notificationId?: string;
  readonly errorCode?: string;
  readonly retryable?: boolean;
}

export interface ProjectionState {
  readonly latestSequence: number;
  readonly updatedAt: string;
  readonly version: number;
}

export interface ReadSequenceState {
  readonly conversationId: string;
  readonly participantType: ParticipantType;
  readonly participantId: string;
  readonly readSequence: number;
}

export interface ConnectionSnapshot {
  readonly identityKey: string | null;
  readonly status: ConnectionStatus;
  readonly connectionEpoch: number;
  readonly connectedAt: string | null;
  readonly lastDisconnectedAt: string | null;
  readonly lastError: RealtimeErrorRecord | null;
  readonly reconnectAttempt: number;
}

export interface RealtimeCounters {
  readonly receivedEvents: number;
  readonly deduplicatedEvents: number;
  readonly malformedEvents: number;
  readonly unknownEvents: number;
  readonly reconnects: number;
}

export interface RealtimeSnapshot extends ConnectionSnapshot, RealtimeCounters {
  readonly lastEvent: LastEventSummary | null;
  readonly latestMessage: ChatMessage | null;
  readonly latestMessagesByConversation: ReadonlyMap<string, ChatMessage>;
  readonly conversationProjections: ReadonlyMap<string, ProjectionState>;
  readonly readSequences: ReadonlyMap<string, ReadSequenceState>;
  readonly latestNotification: RealtimeNotification | null;
}

export const STORE_LIMITS = {
  conversations: 100,
  projections: 500,
  readSequences: 250,
} as const;

const INITIAL_CONNECTION: ConnectionSnapshot = {
  identityKey: null,
  status: 'IDLE',
  connectionEpoch: 0,
  connectedAt: null,
  lastDisconnectedAt: null,
  lastError: null,
  reconnectAttempt: 0,
};

const ZERO_COUNTERS: RealtimeCounters = {
  receivedEvents: 0,
  deduplicatedEvents: 0,
  malformedEvents: 0,
  unknownEvents: 0,
  reconnects: 0,
};

function setBounded<K, V>(map: Map<K, V>, key: K, value: V, limit: number): void {
  if (!map.has(key) && map.size >= limit) {
    const first = map.keys().next();
    if (!first.done) map.delete(first.value);
  }
  map.set(key, value);
}

export function readSequenceKey(
  conversationId: string,
  participantType: string,
  participantId: string,
): string {
  return `${conversationId}\u0000${participantType}\u0000${participantId}`;
}

function summarise(event: RealtimeEvent): LastEventSummary {
  const base = {
    eventId: event.eventId,
    eventType: event.eventType,
    occurredAt: event.occurredAt,
    requestId: event.requestId,
  };
  switch (event.eventType) {
    case 'message.created':
      return {
        ...base,
        conversationId: event.data.conversationId,
        sequence: event.data.message.sequence,
      };
    case 'conversation.updated':
      return { ...base, conversationId: event.data.id, sequence: event.data.latestSequence };
    case 'read.updated':
      return {
        ...base,
        conversationId: event.data.conversationId,
        sequence: event.data.readSequence,
      };
    case 'notification.created':
    case 'notification.announcement.published':
    case 'notification.announcement.cancelled':
      return { ...base, notificationId: event.data.notificationId };
    case 'system.error':
      return { ...base, errorCode: event.data.code, retryable: event.data.retryable };
    default:
      return base;
  }
}

type Listener = () => void;

export class RealtimeStore {
  private connection: ConnectionSnapshot = INITIAL_CONNECTION;
  private counters: RealtimeCounters = ZERO_COUNTERS;
  private lastEvent: LastEventSummary | null = null;
  private latestMessage: ChatMessage | null = null;
  private readonly messages = new Map<string, ChatMessage>();
  private readonly projections = new Map<string, ProjectionState>();
  private readonly reads = new Map<string, ReadSequenceState>();
  private latestNotification: RealtimeNotification | null = null;
  private snapshot: RealtimeSnapshot | null = null;
  private readonly listeners = new Set<Listener>();

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Same object until something changes, so it can back a React external store. */
  getSnapshot(): RealtimeSnapshot {
    this.snapshot ??= {
      ...this.connection,
      ...this.counters,
      lastEvent: this.lastEvent,
      latestMessage: this.latestMessage,
      latestMessagesByConversation: new Map(this.messages),
      conversationProjections: new Map(this.projections),
      readSequences: new Map(this.reads),
      latestNotification: this.latestNotification,
    };
    return this.snapshot;
  }

  /** Changes only when a connection field changes. */
  getConnectionSnapshot(): ConnectionSnapshot {
    return this.connection;
  }

  updateConnection(patch: Partial<ConnectionSnapshot>): void {
    const next = { ...this.connection, ...patch };
    const keys = Object.keys(next) as (keyof ConnectionSnapshot)[];
    if (keys.every((key) => Object.is(next[key], this.connection[key]))) return;
    this.connection = next;
    this.changed();
  }

  count(counter: keyof RealtimeCounters): void {
    this.counters = { ...this.counters, [counter]: this.counters[counter] + 1 };
    this.changed();
  }

  latestMessageOf(conversationId: string): ChatMessage | undefined {
    return this.messages.get(conversationId);
  }

  projectionOf(conversationId: string): ProjectionState | undefined {
    return this.projections.get(conversationId);
  }

  /** Records an accepted event; `inboxReadable` gates the notification fields. */
  record(event: RealtimeEvent, inboxReadable: boolean): void {
    this.lastEvent = summarise(event);
    switch (event.eventType) {
      case 'message.created': {
        const message = event.data.message;
        this.latestMessage = message;
        const known = this.messages.get(event.data.conversationId);
        if (!known || message.sequence > known.sequence) {
          setBounded(this.messages, event.data.conversationId, message, STORE_LIMITS.conversations);
        }
        break;
      }
      case 'conversation.updated': {
        const projection = event.data;
        const known = this.projections.get(projection.id);
        if (!known || projection.version > known.version) {
          setBounded(
            this.projections,
            projection.id,
            {
              latestSequence: Math.max(projection.latestSequence, known?.latestSequence ?? 0),
              updatedAt: projection.updatedAt,
              version: projection.version,
            },
            STORE_LIMITS.projections,
          );
        }
        break;
      }
      case 'read.updated': {
        const read = event.data;
        const key = readSequenceKey(read.conversationId, read.participantType, read.participantId);
        const known = this.reads.get(key);
        if (!known || read.readSequence > known.readSequence) {
          setBounded(
            this.reads,
            key,
            {
              conversationId: read.conversationId,
              participantType: read.participantType,
              participantId: read.participantId,
              readSequence: read.readSequence,
            },
            STORE_LIMITS.readSequences,
          );
        }
        break;
      }
      case 'notification.created':
      case 'notification.announcement.published':
        if (inboxReadable) this.latestNotification = event.data;
        break;
      case 'notification.announcement.cancelled':
        if (this.latestNotification?.notificationId === event.data.notificationId) {
          this.latestNotification = null;
        }
        break;
      default:
        break;
    }
    this.changed();
  }

  clearLatestNotification(): void {
    if (this.latestNotification === null) return;
    this.latestNotification = null;
    this.changed();
  }

  /** Back to the state of a window without session. */
  reset(): void {
    this.connection = INITIAL_CONNECTION;
    this.counters = ZERO_COUNTERS;
    this.lastEvent = null;
    this.latestMessage = null;
    this.messages.clear();
    this.projections.clear();
    this.reads.clear();
    this.latestNotification = null;
    this.changed();
  }

  private changed(): void {
    this.snapshot = null;
    for (const listener of [...this.listeners]) listener();
  }
}
