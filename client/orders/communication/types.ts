// Records of the communication center as the Admin API sends them.
import type { ConversationTargetType } from '../model/conversationDraft';

export type CommunicationMode = 'ACTIVE' | 'READ_ONLY' | 'DISABLED';
export type DirectAccessMode = 'PER_ADMIN_ISOLATED' | 'SHARED_VISIBLE';
export type ConversationType = 'ORDER' | 'SUPPORT' | 'DIRECT';
export type AttachmentMediaType = 'IMAGE' | 'VIDEO' | 'DOCUMENT' | 'TEXT';

export interface Capabilities {
  mode: CommunicationMode;
  directConversationAccessMode: DirectAccessMode;
  messageMaxLength: number;
  messageAttachmentMaxCount: number;
  messageVideoMaxCount: number;
  allowedAttachmentTypes: readonly string[];
}

export interface Counterpart {
  participantType: string;
  participantId: string;
  profileId?: string | null;
  businessId: string | null;
  displayName: string | null;
}

export interface ParticipantReadState {
  participantType: string;
  participantId: string;
  readSequence: number;
}

export interface Conversation {
  id: string;
  type: ConversationType;
  status: string;
  orderId?: string | null;
  orderNo: string | null;
  assignmentSequence?: number | null;
  supportRound?: number | null;
  supportRoundOpenedAt?: string | null;
  counterpart?: Counterpart | null;
  directTargetType?: ConversationTargetType | null;
  directTargetBusinessId?: string | null;
  originAdminId?: string | null;
  originAdminName?: string | null;
  participantReadStates?: readonly ParticipantReadState[];
  subject?: string | null;
  assigneeAdminId: string | null;
  assigneeAdminName: string | null;
  closedAt?: string | null;
  closedByAdminId?: string | null;
  closeReason?: string | null;
  latestSequence: number;
  readSequence?: number;
  unreadCount?: number;
  lastMessagePreview?: string | null;
  lastMessageSenderName?: string | null;
  createdAt?: string;
  updatedAt: string;
  version: number;
  /** Set only on the local draft, which the server does not know yet. */
  draftId?: string;
}

export interface ChatAttachment {
  documentId: string;
  fileNo?: string | null;
  purpose: string;
  status: string;
  mediaType: AttachmentMediaType;
  mimeType: string;
  sizeBytes: string | number | null;
  width?: number | null;
  height?: number | null;
  url: string | null;
  originalFilename: string | null;
  validationStatus: string;
}

export interface ChatMessage {
  id: string;
  conversationId: string;
  sequence: number;
  clientMessageId: string;
  senderType: string;
  senderId: string;
  senderNameSnapshot: string;
  senderAvatarUrl: string | null;
  text: string | null;
  attachments: readonly ChatAttachment[];
  createdAt: string;
}

export interface MessagePage {
  items: ChatMessage[];
  nextCursor: string | null;
  hasMore: boolean;
  latestSequence: number;
}

export interface Assignee {
  adminId: string;
  displayName: string;
}

export interface UserLookup {
  businessNo: string;
  accountType: string;
  profile?: { displayName?: string | null; nickname?: string | null; blocked?: boolean } | null;
  blocked?: boolean;
}
