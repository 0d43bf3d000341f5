// The live events of the Admin API's realtime channel, as they are after validation.

export const REALTIME_EVENT_TYPES = [
  'message.created',
  'conversation.updated',
  'read.updated',
  'notification.created',
  'notification.announcement.published',
  'notification.announcement.cancelled',
  'admin.permissions.changed',
  'system.error',
] as const;

export type RealtimeEventType = (typeof REALTIME_EVENT_TYPES)[number];

export type ParticipantType = 'OWNER' | 'SERVICE_PROVIDER' | 'ADMIN' | 'SYSTEM';

export interface ChatAttachment {
  readonly documentId: string;
  readonly fileNo?: string | null;
  readonly purpose: 'CHAT_ATTACHMENT';
  readonly status: string;
  readonly mediaType: 'IMAGE' | 'VIDEO' | 'DOCUMENT' | 'TEXT';
  readonly mimeType: string;
  readonly url: string | null;
  readonly originalFilename: string | null;
  readonly sizeBytes: string;
  readonly durationSeconds?: number | null;
  readonly width?: number | null;
  readonly height?: number | null;
  readonly codec?: string | null;
  readonly validationStatus: 'PENDING' | 'PASSED' | 'REJECTED';
  readonly expiresAt?: string | null;
}

export interface ChatMessage {
  readonly id: string;
  readonly conversationId: string;
  readonly sequence: number;
  readonly clientMessageId: string;
  readonly senderType: ParticipantType;
  readonly senderId: string;
  readonly senderNameSnapshot: string;
  readonly senderAvatarUrl: string | null;
  readonly type: 'TEXT' | 'MEDIA' | 'MIXED';
  readonly text: string | null;
  readonly attachments: readonly ChatAttachment[];
  readonly createdAt: string;
}

export interface ConversationProjection {
  readonly id: string;
  readonly type: 'ORDER' | 'SUPPORT' | 'DIRECT';
  readonly status: 'OPEN' | 'READ_ONLY' | 'CLOSED';
  readonly orderNo: string | null;
  readonly directTargetType?: 'OWNER' | 'SERVICE_PROVIDER' | null;
  readonly directTargetBusinessId?: string | null;
  readonly originAdminId?: string | null;
  readonly originAdminName?: string | null;
  readonly assignmentSequence: number | null;
  readonly supportRound: number | null;
  readonly supportRoundOpenedAt: string | null;
  readonly assigneeAdminId: string | null;
  readonly assigneeAdminName: string | null;
  readonly closedAt: string | null;
  readonly closedByAdminId: string | null;
  readonly closeReason: string | null;
  readonly latestSequence: number;
  readonly lastMessagePreview?: string | null;
  readonly version: number;
  readonly updatedAt: string;
}

export interface ReadUpdate {
  readonly conversationId: string;
  readonly participantType: ParticipantType;
  readonly participantId: string;
  readonly readSequence: number;
  readonly updatedAt: string;
}

export type NotificationKind = 'PERSONAL' | 'ANNOUNCEMENT';

export interface RealtimeNotification {
  readonly notificationId: string;
  readonly documentId: string;
  readonly kind: NotificationKind;
  readonly category: 'ORDER' | 'BALANCE' | 'MESSAGE' | 'SYSTEM';
  readonly eventType: string;
  readonly title: string;
  readonly summary: string;
  readonly resourceType: string | null;
  readonly resourceLabel?: string | null;
  readonly resourceBusinessNo: string | null;
  readonly resourceDocumentId: string | null;
  readonly payload: Readonly<Record<string, unknown>>;
  readonly priority: 'LOW' | 'NORMAL' | 'HIGH';
  readonly read: boolean;
  readonly readAt: string | null;
  readonly occurredAt: string;
}

export const SYSTEM_ERROR_CODES = [
  'REALTIME_TICKET_INVALID',
  'REALTIME_TICKET_EXPIRED',
  'REALTIME_SYNC_REQUIRED',
  'REALTIME_ACCESS_REVOKED',
  'REALTIME_VALIDATION_UNAVAILABLE',
  'COMMUNICATION_MODULE_DISABLED',
  'INTERNAL_ERROR',
] as const;

export type SystemErrorCode = (typeof SYSTEM_ERROR_CODES)[number];

export interface SystemError {
  readonly code: SystemErrorCode;
  readonly message: string;
  readonly retryable: boolean;
  readonly modeVersion?: number;
}

export interface RealtimeEventData {
  'message.created': { readonly conversationId: string; readonly message: ChatMessage };
  'conversation.updated': ConversationProjection;
  'read.updated': ReadUpdate;
  'notification.created': RealtimeNotification;
  'notification.announcement.published': RealtimeNotification;
  'notification.announcement.cancelled': {
    readonly notificationId: string;
    readonly documentId: string;
  };
  'admin.permissions.changed': {
    readonly reason: 'ROLE_ASSIGNMENT_CHANGED' | 'ROLE_PERMISSIONS_CHANGED';
  };
  'system.error': SystemError;
}

export type RealtimeEventOf<T extends RealtimeEventType> = {
  readonly eventId: string;
  readonly eventType: T;
  readonly occurredAt: string;
  readonly requestId: string;
  readonly data: RealtimeEventData[T];
};

export type RealtimeEvent = { [T in RealtimeEventType]: RealtimeEventOf<T> }[RealtimeEventType];

export type MalformedReason = 'INVALID_JSON' | 'INVALID_ENVELOPE' | 'INVALID_PAYLOAD';

export type FrameResult =
  | { readonly kind: 'ok'; readonly event: RealtimeEvent }
  | { readonly kind: 'unknown'; readonly eventType: string }
  | { readonly kind: 'malformed'; readonly reason: MalformedReason };

export type ReconcileReason =
  | 'STARTUP'
  | 'CONNECTED'
  | 'NETWORK_ONLINE'
  | 'FOREGROUND'
  | 'MANUAL'
  | 'MODULE_DISABLED'
  | 'HANDSHAKE_TIMEOUT'
  | 'SOCKET_ERROR'
  | 'SOCKET_CLOSED'
  | 'SYNC_REQUIRED'
  | 'VALIDATION_UNAVAILABLE'
  | 'MALFORMED_EVENT'
  | 'UNKNOWN_EVENT'
  | 'SEQUENCE_GAP'
  | 'VERSION_GAP';

export type ConnectionStatus =
  'IDLE' | 'CONNECTING' | 'CONNECTED' | 'DEGRADED' | 'BLOCKED' | 'DISABLED' | 'OFFLINE';

export type RealtimeMode = 'ACTIVE' | 'DISABLED';
