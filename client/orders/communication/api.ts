// The communication center's operations and the keys its reads are cached under (the realtime
// hand-over marks the same keys stale).
import { request } from '@/core/api';
import { communicationKeys } from '@/core/realtime';
import type { DirectSendResult, EngineApi, SendCommand } from './sync/engine';
import type {
  Assignee,
  Capabilities,
  ChatAttachment,
  ChatMessage,
  Conversation,
  MessagePage,
  UserLookup,
} from './types';

export const UPLOAD_TIMEOUT_MS = 180_000;
export const CONVERSATION_PAGE = 50;
export const MESSAGE_PAGE = 100;

export const centerKeys = {
  ...communicationKeys,
  capabilities: ['communication', 'capabilities'] as const,
  assignees: ['communication', 'assignees'] as const,
};

export interface ConversationQuery {
  type: string;
  status: string;
  assigneeAdminId: string;
  unreadOnly: boolean;
  q: string;
}

export interface ConversationsPage {
  items: Conversation[];
  nextCursor: string | null;
}

export async function fetchCapabilities(signal?: AbortSignal): Promise<Capabilities> {
  const envelope = await request<{ data: Capabilities }>('communicationCapabilities', {
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export async function fetchConversations(
  query: ConversationQuery,
  cursor: string | null,
  signal?: AbortSignal,
): Promise<ConversationsPage> {
  const envelope = await request<{
    data: { items: Conversation[]; page: { nextCursor: string | null } };
  }>('communicationConversations', {
    query: {
      limit: CONVERSATION_PAGE,
      cursor: cursor ?? undefined,
      type: query.type === 'ALL' ? undefined : query.type,
      status: query.status,
      assigneeAdminId: query.assigneeAdminId === 'ALL' ? undefined : query.assigneeAdminId,
      unreadOnly: query.unreadOnly ? true : undefined,
      q: query.q.trim() || undefined,
    },
    encryption: 'auto',
    signal,
  });
  return { items: envelope.data.items, nextCursor: envelope.data.page?.nextCursor ?? null };
}

export async function fetchConversation(id: string, signal?: AbortSignal): Promise<Conversation> {
  const envelope = await request<{ data: Conversation }>('communicationConversation', {
    params: { conversationId: id },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export async function fetchAssignees(signal?: AbortSignal): Promise<Assignee[]> {
  const envelope = await request<{ data: Assignee[] }>('communicationAssignees', {
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export async function fetchQueueSummary(signal?: AbortSignal): Promise<unknown> {
  const envelope = await request<{ data: unknown }>('communicationQueueSummary', {
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

async function messagePage(
  conversationId: string,
  query: Record<string, string | number | undefined>,
  signal: AbortSignal,
): Promise<MessagePage> {
  const envelope = await request<{
    data: {
      items: ChatMessage[];
      page: { nextCursor: string | null; hasMore: boolean };
      latestSequence: number;
    };
  }>('communicationMessages', {
    params: { conversationId },
    query: { limit: MESSAGE_PAGE, ...query },
    encryption: 'auto',
    signal,
  });
  const { data } = envelope;
  return {
    items: data.items,
    nextCursor: data.page?.nextCursor ?? null,
    hasMore: Boolean(data.page?.hasMore),
    latestSequence: data.latestSequence,
  };
}

export async function sendMessage(command: SendCommand): Promise<ChatMessage> {
  const envelope = await request<{ data: ChatMessage }>('communicationMessageSend', {
    params: { conversationId: command.conversationId },
    body: {
      clientMessageId: command.clientMessageId,
      ...(command.text ? { text: command.text } : {}),
      ...(command.attachmentIds?.length ? { attachmentFileIds: command.attachmentIds } : {}),
    },
    idempotencyKey: command.idempotencyKey,
    encryption: 'auto',
  });
  return envelope.data;
}

export const DIRECT_MESSAGE_META_MISSING = '创建一对一会话并发送首条消息的响应缺少结果元数据';
export const DIRECT_META_MISSING = '创建一对一会话响应缺少 created/reopened 元数据';

const isFlag = (v: unknown): v is boolean => typeof v === 'boolean';

export async function sendDirectMessage(
  command: SendCommand & { draft: NonNullable<SendCommand['draft']> },
): Promise<DirectSendResult> {
  const envelope = await request<{
    data: { conversation: Conversation; message: ChatMessage };
    meta?: Record<string, unknown> | null;
  }>('communicationDirectConversationMessageCreate', {
    body: {
      targetBusinessId: command.draft.targetBusinessId,
      subject: command.draft.subject,
      clientMessageId: command.clientMessageId,
      ...(command.text ? { text: command.text } : {}),
      ...(command.attachmentIds?.length ? { attachmentFileIds: command.attachmentIds } : {}),
    },
    idempotencyKey: command.idempotencyKey,
    encryption: 'auto',
  });
  const meta = envelope.meta ?? {};
  if (!isFlag(meta.created) || !isFlag(meta.reopened) || !isFlag(meta.duplicate)) {
    throw new Error(DIRECT_MESSAGE_META_MISSING);
  }
  return {
    ...envelope.data,
    meta: { created: meta.created, reopened: meta.reopened, duplicate: meta.duplicate },
  };
}

export async function createDirectConversation(
  input: { targetBusinessId: string; subject?: string },
  idempotencyKey: string,
): Promise<{ conversation: Conversation; created: boolean; reopened: boolean }> {
  const envelope = await request<{ data: Conversation; meta?: Record<string, unknown> | null }>(
    'communicationDirectConversationCreate',
    { body: input, idempotencyKey, encryption: 'auto' },
  );
  const meta = envelope.meta ?? {};
  if (!isFlag(meta.created) || !isFlag(meta.reopened)) throw new Error(DIRECT_META_MISSING);
  return { conversation: envelope.data, created: meta.created, reopened: meta.reopened };
}

export async function lookupUser(businessNo: string, signal?: AbortSignal): Promise<UserLookup> {
  const envelope = await request<{ data: UserLookup }>('userLookup', {
    params: { businessNo },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export function claimConversation(input: { id: string; expectedVersion: number }, key: string) {
  return request('communicationConversationClaim', {
    params: { conversationId: input.id },
    body: { expectedVersion: input.expectedVersion },
    idempotencyKey: key,
    encryption: 'auto',
  });
}

export function transferConversation(
  input: { id: string; assigneeAdminId: string; reason: string; expectedVersion: number },
  key: string,
) {
  return request('communicationConversationTransfer', {
    params: { conversationId: input.id },
    body: {
      assigneeAdminId: input.assigneeAdminId,
      expectedVersion: input.expectedVersion,
      reason: input.reason,
    },
    idempotencyKey: key,
    encryption: 'auto',
  });
}

export function closeConversation(
  input: { id: string; reason: string; expectedVersion: number },
  key: string,
) {
  return request('communicationConversationClose', {
    params: { conversationId: input.id },
    body: { expectedVersion: input.expectedVersion, reason: input.reason },
    idempotencyKey: key,
    encryption: 'auto',
  });
}

export async function uploadAttachment(file: File): Promise<ChatAttachment> {
  const envelope = await request<{ data: ChatAttachment }>('communicationAttachmentUpload', {
    multipartFile: file,
    timeout: UPLOAD_TIMEOUT_MS,
  });
  return envelope.data;
}

export async function deleteAttachment(id: string): Promise<void> {
  await request('communicationAttachmentDelete', {
    params: { attachmentId: id },
    encryption: 'auto',
  });
}

export async function attachmentAddress(id: string): Promise<string> {
  const envelope = await request<{ data: { url: string } }>('communicationAttachmentAccessUrl', {
    params: { attachmentId: id },
    encryption: 'auto',
  });
  return envelope.data.url;
}

/** The engine's view of the API. */
export const engineApi: EngineApi = {
  newestPage: (id, cursor, signal) => messagePage(id, { cursor: cursor ?? undefined }, signal),
  pageAfter: (id, after, signal) => messagePage(id, { afterSequence: after }, signal),
  conversation: (id, signal) => fetchConversation(id, signal),
  markRead: async (id, readSequence, idempotencyKey, signal) => {
    const envelope = await request<{ data: { readSequence: number } }>(
      'communicationConversationRead',
      {
        params: { conversationId: id },
        body: { readSequence },
        idempotencyKey,
        encryption: 'auto',
        signal,
      },
    );
    return envelope.data.readSequence;
  },
  send: sendMessage,
  sendDirect: sendDirectMessage,
  deleteAttachment,
};
