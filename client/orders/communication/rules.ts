// What the signed-in admin may do with a conversation, and the texts the center derives from a
// conversation: pure functions, so the table tests and the screen read the same rules.
import {
  buildConversationDraft,
  DRAFT_STATE_KEY,
  DRAFT_SUBJECT,
  type OrderDirectConversationDraft,
} from '../model/conversationDraft';
import type { Capabilities, ChatAttachment, Conversation } from './types';

export interface Actor {
  adminId: string;
  /** communication-center.reply */
  canReply: boolean;
  /** communication-center.assign */
  canAssign: boolean;
  /** "*" */
  holdsAll: boolean;
}

const hasAssignee = (c: Conversation) => Boolean(c.assigneeAdminId);
const assignedTo = (c: Conversation, a: Actor) => c.assigneeAdminId === a.adminId;
const supportOrDirect = (c: Conversation) => c.type === 'SUPPORT' || c.type === 'DIRECT';
const shared = (caps: Capabilities) => caps.directConversationAccessMode === 'SHARED_VISIBLE';

export function isWritable(caps: Capabilities, c: Conversation): boolean {
  return caps.mode === 'ACTIVE' && c.status === 'OPEN';
}

export function mayReply(caps: Capabilities, c: Conversation, a: Actor): boolean {
  if (c.draftId) return true;
  switch (c.type) {
    case 'ORDER':
      return true;
    case 'SUPPORT':
      return hasAssignee(c) && (assignedTo(c, a) || a.canAssign);
    case 'DIRECT':
      return shared(caps) || assignedTo(c, a);
    default:
      return false;
  }
}

export function maySend(caps: Capabilities, c: Conversation, a: Actor): boolean {
  return a.canReply && isWritable(caps, c) && mayReply(caps, c, a);
}

export function showClaim(caps: Capabilities, c: Conversation, a: Actor): boolean {
  return a.canAssign && isWritable(caps, c) && c.type === 'SUPPORT' && !hasAssignee(c);
}

export function mayClose(caps: Capabilities, c: Conversation, a: Actor): boolean {
  if (c.draftId || !supportOrDirect(c) || !hasAssignee(c)) return false;
  const who = assignedTo(c, a) || (a.canAssign && (c.type === 'SUPPORT' || shared(caps)));
  return who && a.canReply && isWritable(caps, c);
}

export function mayTransfer(caps: Capabilities, c: Conversation, a: Actor): boolean {
  if (c.draftId || !a.canAssign || !supportOrDirect(c) || !hasAssignee(c)) return false;
  const who = c.type === 'SUPPORT' || shared(caps) || assignedTo(c, a) || a.holdsAll;
  return who && isWritable(caps, c);
}

export const PLACEHOLDER_READY = '输入消息（Enter 发送，Shift+Enter 换行）...';

/** The composer's placeholder: why nothing can be typed, else the hint. */
export function composerPlaceholder(
  caps: Capabilities,
  c: Conversation,
  a: Actor,
  failedPending: boolean,
): string {
  if (!a.canReply) return '当前账号无回复权限';
  if (!isWritable(caps, c)) return '当前会话或通讯模块为只读状态';
  if (!mayReply(caps, c, a)) {
    if (c.type === 'SUPPORT' && !hasAssignee(c)) return '请先认领客服会话后开始回复';
    if (c.type === 'DIRECT' && !hasAssignee(c)) return '该主动会话尚未分配承接客服';
    return '该会话已由其他客服承接';
  }
  if (failedPending) return '请先处理上一条发送失败的消息';
  return PLACEHOLDER_READY;
}

// --- attachments -------------------------------------------------------------------------------

const MiB = 1048576;

interface AttachmentRule {
  mime: string;
  extensions: readonly string[];
  maxMiB: number;
  mediaType: ChatAttachment['mediaType'];
}

const ATTACHMENT_RULES: readonly AttachmentRule[] = [
  { mime: 'image/jpeg', extensions: ['.jpg', '.jpeg'], maxMiB: 10, mediaType: 'IMAGE' },
  { mime: 'image/png', extensions: ['.png'], maxMiB: 10, mediaType: 'IMAGE' },
  { mime: 'image/webp', extensions: ['.webp'], maxMiB: 10, mediaType: 'IMAGE' },
  { mime: 'video/mp4', extensions: ['.mp4'], maxMiB: 100, mediaType: 'VIDEO' },
  { mime: 'video/quicktime', extensions: ['.mov'], maxMiB: 100, mediaType: 'VIDEO' },
  { mime: 'application/pdf', extensions: ['.pdf'], maxMiB: 50, mediaType: 'DOCUMENT' },
  { mime: 'text/plain', extensions: ['.txt'], maxMiB: 5, mediaType: 'TEXT' },
];

export const KIND_TEXT: Readonly<Record<ChatAttachment['mediaType'], string>> = {
  IMAGE: '图片',
  VIDEO: '视频',
  DOCUMENT: 'PDF',
  TEXT: 'TXT',
};

export interface PickedFile {
  name: string;
  type: string;
  size: number;
}

/** The first failing rule's text for adding `file`, else its media type. */
export function checkAttachment(
  file: PickedFile,
  caps: Capabilities,
  ready: readonly Pick<ChatAttachment, 'mediaType'>[],
): { ok: true; mediaType: ChatAttachment['mediaType'] } | { ok: false; text: string } {
  const mime = file.type.toLowerCase();
  const name = file.name.toLowerCase();
  const rule = ATTACHMENT_RULES.find(
    (r) => r.mime === mime && r.extensions.some((ext) => name.endsWith(ext)),
  );
  if (!rule) return { ok: false, text: '仅支持 JPG、PNG、WebP、MP4、MOV、PDF 和 UTF-8 TXT 文件' };
  if (file.size <= 0) return { ok: false, text: '附件不能为空' };
  if (file.size > rule.maxMiB * MiB) {
    return { ok: false, text: `${KIND_TEXT[rule.mediaType]}附件不能超过 ${rule.maxMiB} MB` };
  }
  if (!caps.allowedAttachmentTypes.includes(rule.mediaType)) {
    return { ok: false, text: '当前通讯配置不允许上传该附件类型' };
  }
  if (
    rule.mediaType === 'VIDEO' &&
    ready.filter((a) => a.mediaType === 'VIDEO').length >= caps.messageVideoMaxCount
  ) {
    return { ok: false, text: `单条消息最多上传 ${caps.messageVideoMaxCount} 个视频` };
  }
  if (ready.length >= caps.messageAttachmentMaxCount) {
    return { ok: false, text: `单条消息最多上传 ${caps.messageAttachmentMaxCount} 个附件` };
  }
  return { ok: true, mediaType: rule.mediaType };
}

/** `originalFilename` trimmed, else "<kind>附件". */
export function attachmentName(a: Pick<ChatAttachment, 'originalFilename' | 'mediaType'>): string {
  return a.originalFilename?.trim() || `${KIND_TEXT[a.mediaType] ?? ''}附件`;
}

/** "<x.x> MB" from 1 MiB, else whole KB rounded up, at least 1 KB. */
export function chipSize(size: string | number | null | undefined): string {
  const n = typeof size === 'string' ? Number(size) : (size ?? 0);
  const bytes = Number.isFinite(n) && n > 0 ? n : 0;
  if (bytes >= MiB) return `${(bytes / MiB).toFixed(1)} MB`;
  return `${Math.max(1, Math.ceil(bytes / 1024))} KB`;
}

// --- conversation texts --------------------------------------------------------------------------

export function unreadBadge(count: number | null | undefined): string | null {
  const n = count ?? 0;
  if (n <= 0) return null;
  return n > 99 ? '99+' : String(n);
}

export function conversationTitle(c: Conversation, forPane = false): string {
  const name = c.counterpart?.displayName?.trim();
  if (c.type === 'DIRECT') {
    return (
      name ||
      c.subject?.trim() ||
      (forPane ? c.directTargetBusinessId || c.counterpart?.businessId : null) ||
      c.id
    );
  }
  return c.subject?.trim() || c.orderNo || name || (c.type === 'ORDER' ? '订单会话' : '客服会话');
}

export function directRoleText(c: Conversation): string {
  const type = c.directTargetType ?? c.counterpart?.participantType;
  if (type === 'OWNER') return '老板';
  if (type === 'SERVICE_PROVIDER') return '打手';
  return '用户';
}

export function directBusinessNo(c: Conversation): string | null {
  return c.directTargetBusinessId ?? c.counterpart?.businessId ?? null;
}

/** "我" for oneself, else the name. */
export function whoText(
  adminId: string | null | undefined,
  name: string | null | undefined,
  me: string,
) {
  if (adminId && adminId === me) return '我';
  return name?.trim() || null;
}

export function previewLine(c: Conversation): string {
  if (c.lastMessagePreview) {
    return c.lastMessageSenderName
      ? `${c.lastMessageSenderName}: ${c.lastMessagePreview}`
      : c.lastMessagePreview;
  }
  return c.draftId ? '尚未发送消息，仅保存在本地' : '暂无最新消息';
}

/** The people line under the preview. */
export function peopleLine(c: Conversation, me: string): string {
  if (c.type === 'DIRECT') {
    const origin = whoText(c.originAdminId, c.originAdminName, me) ?? c.originAdminId ?? '未知';
    const assignee = whoText(c.assigneeAdminId, c.assigneeAdminName, me) ?? '未承接';
    return `${directBusinessNo(c) ?? '-'} · 发起 ${origin} · 承接 ${assignee}`;
  }
  if (c.type === 'SUPPORT' && !c.assigneeAdminId) return '待认领';
  const assignee = whoText(c.assigneeAdminId, c.assigneeAdminName, me);
  return assignee ? `客服: ${assignee}` : '-';
}

export function senderBadge(senderType: string, senderId: string, me: string): string {
  if (senderType === 'ADMIN') return senderId === me ? '我' : '客服';
  if (senderType === 'SERVICE_PROVIDER') return '打手';
  if (senderType === 'OWNER') return '客户';
  return '系统';
}

/** The avatar's address against the Admin API origin, http(s) only; else null. */
export function avatarAddress(raw: string | null | undefined, origin: string): string | null {
  if (!raw) return null;
  try {
    const url = new URL(raw, origin);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.toString() : null;
  } catch {
    return null;
  }
}

export function avatarInitial(name: string | null | undefined): string {
  const first = Array.from(name?.trim() ?? '')[0];
  return first ? first.toUpperCase() : '?';
}

/** An http(s) address written exactly, as an attachment's own `url` may be. */
export function exactHttpAddress(raw: string | null | undefined): string | null {
  if (!raw) return null;
  try {
    const url = new URL(raw);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
    return url.toString() === raw || url.href === raw ? raw : null;
  } catch {
    return null;
  }
}

// --- the draft an order screen hands over ------------------------------------------------------

/** The navigation state's draft when it keeps every rule, else null (ignored). */
export function readDraft(state: unknown): OrderDirectConversationDraft | null {
  if (typeof state !== 'object' || state === null) return null;
  const raw = (state as Record<string, unknown>)[DRAFT_STATE_KEY];
  if (typeof raw !== 'object' || raw === null) return null;
  const d = raw as Record<string, unknown>;
  const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
  const targetType = d.targetType;
  if (targetType !== 'OWNER' && targetType !== 'SERVICE_PROVIDER') return null;
  if (d.subject !== DRAFT_SUBJECT) return null;
  const targetBusinessId = text(d.targetBusinessId);
  if (!targetBusinessId || targetBusinessId !== targetBusinessId.trim().toUpperCase()) return null;
  const rebuilt = buildConversationDraft({
    targetType,
    businessNo: targetBusinessId,
    displayName: text(d.targetDisplayName),
    sourceOrderId: text(d.sourceOrderId),
    sourceOrderNo: text(d.sourceOrderNo),
  });
  if (!rebuilt || rebuilt.draftId !== d.draftId) return null;
  if (rebuilt.targetDisplayName !== d.targetDisplayName) return null;
  return rebuilt;
}

/** The local direct conversation a draft is shown as until its first message is sent. */
export function draftConversation(
  draft: OrderDirectConversationDraft,
  me: { adminId: string; name: string },
  now: string,
): Conversation {
  return {
    id: draft.draftId,
    draftId: draft.draftId,
    type: 'DIRECT',
    status: 'OPEN',
    orderId: draft.sourceOrderId ?? null,
    orderNo: draft.sourceOrderNo ?? null,
    counterpart: {
      participantType: draft.targetType,
      participantId: draft.targetBusinessId,
      businessId: draft.targetBusinessId,
      displayName: draft.targetDisplayName,
    },
    directTargetType: draft.targetType,
    directTargetBusinessId: draft.targetBusinessId,
    originAdminId: me.adminId,
    originAdminName: me.name,
    subject: draft.subject,
    assigneeAdminId: me.adminId,
    assigneeAdminName: me.name,
    latestSequence: 0,
    readSequence: 0,
    unreadCount: 0,
    updatedAt: now,
    version: 0,
  };
}

/** A V or D number of at least five digits, trimmed and upper-cased; else null. */
export function directTargetNumber(raw: string): string | null {
  const number = raw.trim().toUpperCase();
  return /^[VD]\d{5,}$/.test(number) && number.length <= 32 ? number : null;
}

/** "HH:mm" of a time in the device's zone; "" when it cannot be read. */
export function timeOfDay(iso: string | null | undefined): string {
  const t = iso ? Date.parse(iso) : NaN;
  if (!Number.isFinite(t)) return '';
  const d = new Date(t);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}
