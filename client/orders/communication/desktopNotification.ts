// One desktop notification per new owner or provider message while the main window is in the
// background: at most one per conversation every 30 s, a click opens the conversation.
import { attachmentName, conversationTitle } from './rules';
import type { ChatMessage, Conversation } from './types';

export const NOTIFY_GAP_MS = 30_000;
const PARTIES = new Set(['OWNER', 'SERVICE_PROVIDER']);

export interface NotifyContext {
  /** The main window has the focus and is shown. */
  windowActive: boolean;
  now: number;
  /** When this conversation last gave a notification. */
  lastShownAt: number | undefined;
  /** The cached conversation, for its title. */
  conversation: Conversation | undefined;
}

export interface ChatNotice {
  conversationId: string;
  title: string;
  body: string;
}

/** The notification a message deserves, or null. */
export function chatNotice(
  conversationId: string,
  message: ChatMessage,
  context: NotifyContext,
): ChatNotice | null {
  if (!PARTIES.has(message.senderType)) return null;
  if (context.windowActive) return null;
  if (context.lastShownAt !== undefined && context.now - context.lastShownAt < NOTIFY_GAP_MS) {
    return null;
  }
  const first = message.attachments[0];
  const text =
    message.text?.trim() || (first ? attachmentName({ ...first, originalFilename: null }) : '');
  const title = context.conversation ? conversationTitle(context.conversation) : '订单与客服沟通';
  return { conversationId, title, body: `${message.senderNameSnapshot}: ${text}` };
}

export interface ChatNotifierDeps {
  subscribe: (listener: (conversationId: string, message: ChatMessage) => void) => () => void;
  windowActive: () => boolean;
  now: () => number;
  conversation: (conversationId: string) => Conversation | undefined;
  /** Shows the notification; `onClick` opens the conversation. */
  show: (notice: ChatNotice, onClick: () => void) => void;
  open: (conversationId: string) => void;
}

/** Starts the notifier; returns the function that stops it. */
export function startChatNotifier(deps: ChatNotifierDeps): () => void {
  const lastShown = new Map<string, number>();
  return deps.subscribe((conversationId, message) => {
    const now = deps.now();
    const notice = chatNotice(conversationId, message, {
      windowActive: deps.windowActive(),
      now,
      lastShownAt: lastShown.get(conversationId),
      conversation: deps.conversation(conversationId),
    });
    if (!notice) return;
    lastShown.set(conversationId, now);
    deps.show(notice, () => deps.open(conversationId));
  });
}

/** Where a notification's click leads: the center, searching for the conversation. */
export function conversationAddress(conversationId: string): string {
  return `#/order-operations/communication-center?q=${encodeURIComponent(conversationId)}`;
}
