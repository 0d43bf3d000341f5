// Read-cache keys of the reads that live events make stale. Screens of the communication and
// notification centres cache under these prefixes so the realtime hand-over reaches them.

export const communicationKeys = {
  /** Every communication read. */
  all: ['communication'] as const,
  queueSummary: ['communication', 'queue-summary'] as const,
  /** Prefix of every conversation list (filters follow). */
  conversations: ['communication', 'conversations'] as const,
  /** The conversation detail; its cached value is the conversation record itself. */
  conversation: (conversationId: string) =>
    ['communication', 'conversation', conversationId] as const,
  /** Prefix of the message pages of one conversation. */
  messages: (conversationId: string) => ['communication', 'messages', conversationId] as const,
};

export const notificationKeys = {
  /** Prefix of every notification list (the bell's reads and the notification centre's). */
  all: ['notifications'] as const,
  unreadCount: ['notifications', 'bell', 'unread-count'] as const,
  latest: ['notifications', 'bell', 'latest'] as const,
};

export const announcementKeys = {
  all: ['announcements'] as const,
};

export const capabilitiesKey = ['realtime', 'capabilities'] as const;
