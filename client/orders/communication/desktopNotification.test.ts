import { describe, expect, it, vi } from 'vitest';
import {
  chatNotice,
  NOTIFY_GAP_MS,
  startChatNotifier,
  type NotifyContext,
} from './desktopNotification';
import type { ChatMessage } from './types';

const message = (over: Partial<ChatMessage> = {}): ChatMessage => ({
  id: 'm1',
  conversationId: 'c1',
  sequence: 1,
  clientMessageId: 'owner:1',
  senderType: 'OWNER',
  senderId: 'o1',
  senderNameSnapshot: '夜行的猫',
  senderAvatarUrl: null,
  text: '今晚能开始吗？',
  attachments: [],
  createdAt: '2026-12-16T10:00:00Z',
  ...over,
});

const background: NotifyContext = {
  windowActive: false,
  now: 100_000,
  lastShownAt: undefined,
  conversation: undefined,
};

const picture = {
  documentId: 'f1',
  purpose: 'CHAT_ATTACHMENT',
  status: 'SENT',
  mediaType: 'IMAGE' as const,
  mimeType: 'image/png',
  sizeBytes: '10',
  url: null,
  originalFilename: '截图.png',
  validationStatus: 'PASSED',
};

describe('chat notifications', () => {
  it.each([
    ['an owner message in the background', message(), background, '夜行的猫: 今晚能开始吗？'],
    [
      'a provider picture without text',
      message({ senderType: 'SERVICE_PROVIDER', text: null, attachments: [picture] }),
      background,
      '夜行的猫: 图片附件',
    ],
    ['the window in front', message(), { ...background, windowActive: true }, null],
    ['an admin message', message({ senderType: 'ADMIN' }), background, null],
    ['a system message', message({ senderType: 'SYSTEM' }), background, null],
    [
      'within 30 s of the last one',
      message(),
      { ...background, lastShownAt: background.now - NOTIFY_GAP_MS + 1 },
      null,
    ],
    [
      '30 s after the last one',
      message(),
      { ...background, lastShownAt: background.now - NOTIFY_GAP_MS },
      '夜行的猫: 今晚能开始吗？',
    ],
  ] as const)('%s', (_name, m, context, body) => {
    expect(chatNotice('c1', m, context)?.body ?? null).toBe(body);
  });

  it('titles the notice with the conversation and opens it on click', () => {
    let deliver: (id: string, m: ChatMessage) => void = () => undefined;
    const show = vi.fn();
    const open = vi.fn();
    startChatNotifier({
      subscribe: (listener) => {
        deliver = listener;
        return () => undefined;
      },
      windowActive: () => false,
      now: () => 1000,
      conversation: () => ({
        id: 'c1',
        type: 'SUPPORT',
        status: 'OPEN',
        orderNo: null,
        subject: '退款申请进度',
        assigneeAdminId: null,
        assigneeAdminName: null,
        latestSequence: 1,
        updatedAt: '2026-12-16T10:00:00Z',
        version: 1,
      }),
      show,
      open,
    });
    deliver('c1', message());
    deliver('c1', message({ id: 'm2', sequence: 2 }));
    expect(show).toHaveBeenCalledTimes(1);
    expect(show.mock.calls[0]?.[0]).toEqual({
      conversationId: 'c1',
      title: '退款申请进度',
      body: '夜行的猫: 今晚能开始吗？',
    });
    (show.mock.calls[0]?.[1] as () => void)();
    expect(open).toHaveBeenCalledWith('c1');
  });
});
