// Validation of one text frame of the realtime channel. Nothing outside the listed fields may
// appear in any object, so a server change is noticed instead of silently half-understood.
import {
  REALTIME_EVENT_TYPES,
  SYSTEM_ERROR_CODES,
  type FrameResult,
  type RealtimeEvent,
  type RealtimeEventType,
} from './events';
import { fitsCharsAndBytes, isInteger, isIsoTime, isPlainObject, isText } from './text';

export const MAX_FRAME_SIZE = 65536;
export const MAX_NOTIFICATION_PAYLOAD_SIZE = 8192;

type Check = (value: unknown) => boolean;

/** A field that may be left out entirely. */
interface Optional {
  readonly optional: Check;
}

type Shape = Readonly<Record<string, Check | Optional>>;

const text =
  (max: number): Check =>
  (v) =>
    isText(v, max);
const nullable =
  (check: Check): Check =>
  (v) =>
    v === null || check(v);
const optional = (check: Check): Optional => ({ optional: check });
const oneOf = (...values: readonly string[]): Check => {
  const allowed = new Set(values);
  return (v) => typeof v === 'string' && allowed.has(v);
};
const integer =
  (min: number): Check =>
  (v) =>
    isInteger(v, min);
const iso: Check = isIsoTime;
const boolean: Check = (v) => typeof v === 'boolean';
const nonNegativeNumber: Check = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
const nonEmptyText: Check = (v) => typeof v === 'string' && v.length > 0;
const decimalDigits: Check = (v) => typeof v === 'string' && /^(?:0|[1-9]\d*)$/.test(v);

function httpUrl(value: string, base?: string): boolean {
  try {
    const url = new URL(value, base);
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

const absoluteHttpUrl: Check = (v) => typeof v === 'string' && v.length > 0 && httpUrl(v);
// Relative addresses resolve against the Admin API; only the scheme matters here.
const avatarUrl: Check = (v) =>
  typeof v === 'string' && v.length > 0 && v.trim() === v && httpUrl(v, 'http://relative.invalid/');

/** True when `value` is an object with only the shape's fields, each valid. */
function matches(value: unknown, shape: Shape): value is Record<string, unknown> {
  if (!isPlainObject(value)) return false;
  for (const key of Object.keys(value)) if (!Object.hasOwn(shape, key)) return false;
  for (const key of Object.keys(shape)) {
    const rule = shape[key] as Check | Optional;
    const present = Object.hasOwn(value, key);
    if (typeof rule === 'function') {
      if (!present || !rule(value[key])) return false;
    } else if (present && !rule.optional(value[key])) return false;
  }
  return true;
}

const PARTICIPANT_TYPES = ['OWNER', 'SERVICE_PROVIDER', 'ADMIN', 'SYSTEM'] as const;
const participantType = oneOf(...PARTICIPANT_TYPES);

const ATTACHMENT: Shape = {
  documentId: text(256),
  fileNo: optional(nullable(text(256))),
  purpose: oneOf('CHAT_ATTACHMENT'),
  status: text(100),
  mediaType: oneOf('IMAGE', 'VIDEO', 'DOCUMENT', 'TEXT'),
  mimeType: text(200),
  url: nullable(absoluteHttpUrl),
  originalFilename: nullable(text(255)),
  sizeBytes: decimalDigits,
  durationSeconds: optional(nullable(nonNegativeNumber)),
  width: optional(nullable(integer(1))),
  height: optional(nullable(integer(1))),
  codec: optional(nullable(nonEmptyText)),
  validationStatus: oneOf('PENDING', 'PASSED', 'REJECTED'),
  expiresAt: optional(nullable(iso)),
};

const MESSAGE: Shape = {
  id: text(256),
  conversationId: text(256),
  sequence: integer(1),
  clientMessageId: text(256),
  senderType: participantType,
  senderId: text(256),
  senderNameSnapshot: text(200),
  senderAvatarUrl: nullable(avatarUrl),
  type: oneOf('TEXT', 'MEDIA', 'MIXED'),
  text: nullable(text(2000)),
  attachments: (v) =>
    Array.isArray(v) && v.length <= 9 && v.every((item) => matches(item, ATTACHMENT)),
  createdAt: iso,
};

function isChatMessage(value: unknown): boolean {
  if (!matches(value, MESSAGE)) return false;
  const hasText = value.text !== null;
  const hasAttachments = (value.attachments as unknown[]).length > 0;
  switch (value.type) {
    case 'TEXT':
      return hasText && !hasAttachments;
    case 'MEDIA':
      return !hasText && hasAttachments;
    default:
      return hasText && hasAttachments;
  }
}

const DIRECT_FIELDS = [
  'directTargetType',
  'directTargetBusinessId',
  'originAdminId',
  'originAdminName',
] as const;

const CONVERSATION: Shape = {
  id: text(256),
  type: oneOf('ORDER', 'SUPPORT', 'DIRECT'),
  status: oneOf('OPEN', 'READ_ONLY', 'CLOSED'),
  orderNo: nullable(text(100)),
  // Checked together with the type below.
  directTargetType: optional(() => true),
  directTargetBusinessId: optional(() => true),
  originAdminId: optional(() => true),
  originAdminName: optional(() => true),
  assignmentSequence: nullable(integer(1)),
  supportRound: nullable(integer(1)),
  supportRoundOpenedAt: nullable(iso),
  assigneeAdminId: nullable(text(256)),
  assigneeAdminName: nullable(text(200)),
  closedAt: nullable(iso),
  closedByAdminId: nullable(text(256)),
  closeReason: nullable(text(200)),
  latestSequence: integer(0),
  lastMessagePreview: optional(nullable(text(120))),
  version: integer(1),
  updatedAt: iso,
};

function isConversationProjection(value: unknown): boolean {
  if (!matches(value, CONVERSATION)) return false;
  if (value.type !== 'DIRECT') return DIRECT_FIELDS.every((key) => value[key] == null);
  const target = value.directTargetType;
  const businessId = value.directTargetBusinessId;
  if (target !== 'OWNER' && target !== 'SERVICE_PROVIDER') return false;
  if (typeof businessId !== 'string' || businessId.length > 32) return false;
  const pattern = target === 'OWNER' ? /^V\d{5,}$/ : /^D\d{5,}$/;
  return (
    pattern.test(businessId) &&
    isText(value.originAdminId, 256) &&
    isText(value.originAdminName, 120)
  );
}

const READ_UPDATE: Shape = {
  conversationId: text(256),
  participantType,
  participantId: text(256),
  readSequence: integer(0),
  updatedAt: iso,
};

const notificationPayload: Check = (v) => {
  if (!isPlainObject(v)) return false;
  let json: string;
  try {
    json = JSON.stringify(v);
  } catch {
    return false;
  }
  return fitsCharsAndBytes(json, MAX_NOTIFICATION_PAYLOAD_SIZE);
};

function notificationShape(kind: 'PERSONAL' | 'ANNOUNCEMENT'): Shape {
  return {
    notificationId: (v) => isText(v, 256) && v.startsWith(`${kind}:`),
    documentId: text(256),
    kind: oneOf(kind),
    category: oneOf('ORDER', 'BALANCE', 'MESSAGE', 'SYSTEM'),
    eventType: text(120),
    title: text(120),
    summary: text(500),
    resourceType: nullable(text(100)),
    resourceLabel: optional(nullable(text(120))),
    resourceBusinessNo: nullable(text(256)),
    resourceDocumentId: nullable(text(256)),
    payload: notificationPayload,
    priority: oneOf('LOW', 'NORMAL', 'HIGH'),
    read: boolean,
    readAt: nullable(iso),
    occurredAt: iso,
  };
}

const PERSONAL = notificationShape('PERSONAL');
const ANNOUNCEMENT = notificationShape('ANNOUNCEMENT');

function isNotification(value: unknown, shape: Shape): boolean {
  // `readAt` is null exactly while the notification is unread.
  return matches(value, shape) && (value.readAt === null) === (value.read === false);
}

const PAYLOAD_CHECKS: Readonly<Record<RealtimeEventType, Check>> = {
  'message.created': (v) =>
    matches(v, { conversationId: text(256), message: isChatMessage }) &&
    (v.message as { conversationId: string }).conversationId === v.conversationId,
  'conversation.updated': isConversationProjection,
  'read.updated': (v) => matches(v, READ_UPDATE),
  'notification.created': (v) => isNotification(v, PERSONAL),
  'notification.announcement.published': (v) => isNotification(v, ANNOUNCEMENT),
  'notification.announcement.cancelled': (v) =>
    matches(v, {
      notificationId: (id) => isText(id, 256) && id.startsWith('ANNOUNCEMENT:'),
      documentId: text(256),
    }),
  'admin.permissions.changed': (v) =>
    matches(v, { reason: oneOf('ROLE_ASSIGNMENT_CHANGED', 'ROLE_PERMISSIONS_CHANGED') }),
  'system.error': (v) =>
    matches(v, {
      code: oneOf(...SYSTEM_ERROR_CODES),
      message: text(500),
      retryable: boolean,
      modeVersion: optional(integer(1)),
    }),
};

const KNOWN_TYPES: ReadonlySet<string> = new Set(REALTIME_EVENT_TYPES);

const ENVELOPE: Shape = {
  eventId: text(256),
  eventType: (v) => typeof v === 'string',
  occurredAt: iso,
  requestId: text(256),
  data: isPlainObject,
};

function deepFreeze<T>(value: T): T {
  if (value !== null && typeof value === 'object') {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

/** Classifies one frame as a validated, frozen event, an unknown type, or malformed. */
export function validateFrame(frame: unknown): FrameResult {
  if (typeof frame !== 'string' || !fitsCharsAndBytes(frame, MAX_FRAME_SIZE)) {
    return { kind: 'malformed', reason: 'INVALID_ENVELOPE' };
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(frame);
  } catch {
    return { kind: 'malformed', reason: 'INVALID_JSON' };
  }
  if (!matches(parsed, ENVELOPE)) return { kind: 'malformed', reason: 'INVALID_ENVELOPE' };
  const eventType = parsed.eventType as string;
  if (!KNOWN_TYPES.has(eventType)) return { kind: 'unknown', eventType };
  if (!PAYLOAD_CHECKS[eventType as RealtimeEventType](parsed.data)) {
    return { kind: 'malformed', reason: 'INVALID_PAYLOAD' };
  }
  return { kind: 'ok', event: deepFreeze(parsed) as unknown as RealtimeEvent };
}
