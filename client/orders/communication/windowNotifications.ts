// The main window's chat notifications through the web view's Notification API, which the
// desktop host grants to the console's own pages.
import { communicationKeys, windowRealtime } from '@/core/realtime';
import { windowQueryClient } from '@/core/session';
import { conversationAddress, startChatNotifier } from './desktopNotification';
import type { ChatMessage, Conversation } from './types';

function cachedConversation(conversationId: string): Conversation | undefined {
  const client = windowQueryClient();
  const detail = client.getQueryData<Conversation>(communicationKeys.conversation(conversationId));
  if (detail) return detail;
  for (const [, data] of client.getQueriesData<{ pages?: { items: Conversation[] }[] }>({
    queryKey: communicationKeys.conversations,
  })) {
    const found = data?.pages?.flatMap((p) => p.items).find((c) => c.id === conversationId);
    if (found) return found;
  }
  return undefined;
}

/** Starts the notifier of the main window; returns the function that stops it. */
export function startWindowChatNotifications(): () => void {
  if (typeof Notification === 'undefined') return () => undefined;
  return startChatNotifier({
    subscribe: (listener) =>
      windowRealtime().manager.subscribeEvent(['message.created'], (event) => {
        if (event.eventType !== 'message.created') return;
        listener(event.data.conversationId, event.data.message as ChatMessage);
      }),
    windowActive: () => document.visibilityState === 'visible' && document.hasFocus(),
    now: () => Date.now(),
    conversation: cachedConversation,
    show: (notice, onClick) => {
      if (Notification.permission !== 'granted') return;
      const shown = new Notification(notice.title, {
        body: notice.body,
        tag: notice.conversationId,
      });
      shown.onclick = () => {
        window.focus();
        onClick();
        shown.close();
      };
    },
    open: (conversationId) => {
      window.location.hash = conversationAddress(conversationId);
    },
  });
}
