import { beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import { buildConversationDraft, DRAFT_STATE_KEY } from '../model/conversationDraft';
import * as api from './api';
import CommunicationCenterScreen from './CommunicationCenterScreen';
import type { Capabilities, ChatMessage, Conversation } from './types';

vi.mock('./api', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./api')>();
  return {
    ...actual,
    fetchCapabilities: vi.fn(),
    fetchConversations: vi.fn(),
    fetchConversation: vi.fn(),
    fetchAssignees: vi.fn(async () => []),
    claimConversation: vi.fn(async () => ({})),
    uploadAttachment: vi.fn(),
    deleteAttachment: vi.fn(async () => undefined),
    attachmentAddress: vi.fn(async () => 'http://127.0.0.1:10337/kr-esports-files/a'),
    engineApi: {
      newestPage: vi.fn(),
      pageAfter: vi.fn(),
      conversation: vi.fn(),
      markRead: vi.fn(async (_id: string, sequence: number) => sequence),
      send: vi.fn(),
      sendDirect: vi.fn(),
      deleteAttachment: vi.fn(async () => undefined),
    },
  };
});

const PATH = '/order-operations/communication-center';
const READER = [
  'communication-center.read',
  'communication-center.reply',
  'communication-center.assign',
  'user.read',
];

const CAPS: Capabilities = {
  mode: 'ACTIVE',
  directConversationAccessMode: 'PER_ADMIN_ISOLATED',
  messageMaxLength: 2000,
  messageAttachmentMaxCount: 9,
  messageVideoMaxCount: 1,
  allowedAttachmentTypes: ['IMAGE', 'VIDEO', 'DOCUMENT'],
};

function conversation(over: Partial<Conversation>): Conversation {
  return {
    id: 'cv-support',
    type: 'SUPPORT',
    status: 'OPEN',
    orderNo: null,
    subject: '代练进度咨询',
    counterpart: {
      participantType: 'OWNER',
      participantId: 'o1',
      businessId: 'V10001',
      displayName: '张三',
    },
    assigneeAdminId: null,
    assigneeAdminName: null,
    latestSequence: 2,
    readSequence: 0,
    unreadCount: 120,
    lastMessagePreview: '今晚能开始吗？',
    lastMessageSenderName: '张三',
    updatedAt: '2026-12-16T10:00:00Z',
    version: 3,
    ...over,
  };
}

function message(sequence: number, conversationId = 'cv-support'): ChatMessage {
  return {
    id: `m${sequence}`,
    conversationId,
    sequence,
    clientMessageId: `owner:${sequence}`,
    senderType: 'OWNER',
    senderId: 'o1',
    senderNameSnapshot: '张三',
    senderAvatarUrl: null,
    text: `第${sequence}条消息`,
    attachments: [],
    createdAt: '2026-12-16T10:00:00Z',
  };
}

const mocked = vi.mocked(api);
const engineApi = api.engineApi as unknown as {
  newestPage: ReturnType<typeof vi.fn>;
  sendDirect: ReturnType<typeof vi.fn>;
};

beforeEach(() => {
  vi.clearAllMocks();
  mocked.fetchCapabilities.mockResolvedValue(CAPS);
  const support = conversation({});
  mocked.fetchConversations.mockResolvedValue({ items: [support], nextCursor: null });
  mocked.fetchConversation.mockResolvedValue(support);
  engineApi.newestPage.mockResolvedValue({
    items: [message(1), message(2)],
    nextCursor: null,
    hasMore: false,
    latestSequence: 2,
  });
});

describe('communication center', { timeout: 20_000 }, () => {
  it('stops at the gate when the module is disabled', async () => {
    mocked.fetchCapabilities.mockResolvedValue({ ...CAPS, mode: 'DISABLED' });
    renderScreen(<CommunicationCenterScreen />, { path: PATH, permissions: READER });
    expect(await screen.findByText('后端通讯模块当前为停用状态')).toBeInTheDocument();
    expect(
      screen.getByText('启用配置后，全局实时插件会恢复连接，此页面会自动恢复队列。'),
    ).toBeInTheDocument();
    expect(mocked.fetchConversations).not.toHaveBeenCalled();
  });

  it('selects the first conversation, shows its messages and claims it', async () => {
    const { user } = renderScreen(<CommunicationCenterScreen />, {
      path: PATH,
      permissions: READER,
    });
    const queue = await screen.findByRole('region', { name: '会话队列' });
    expect(await within(queue).findByText('99+')).toBeInTheDocument();
    expect(within(queue).getByText('待认领')).toBeInTheDocument();
    expect(within(queue).getByText('张三: 今晚能开始吗？')).toBeInTheDocument();
    expect(await screen.findByText('第2条消息')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: '回复消息' })).toHaveAttribute(
      'placeholder',
      '请先认领客服会话后开始回复',
    );
    await user.click(screen.getAllByRole('button', { name: '认领' })[0] as HTMLElement);
    await waitFor(() =>
      expect(mocked.claimConversation).toHaveBeenCalledWith(
        { id: 'cv-support', expectedVersion: 3 },
        expect.any(String),
      ),
    );
    await waitFor(() =>
      expect(getMessages()).toContainEqual(
        expect.objectContaining({ type: 'success', text: '客服会话已认领' }),
      ),
    );
  });

  it('refuses an attachment whose name and type disagree before uploading', async () => {
    const mine = conversation({ assigneeAdminId: '1', assigneeAdminName: '测试 账号' });
    mocked.fetchConversations.mockResolvedValue({ items: [mine], nextCursor: null });
    mocked.fetchConversation.mockResolvedValue(mine);
    const { user } = renderScreen(<CommunicationCenterScreen />, {
      path: PATH,
      permissions: READER,
    });
    const box = await screen.findByRole('textbox', { name: '回复消息' });
    await waitFor(() => expect(box).toBeEnabled());
    await user.upload(
      screen.getByLabelText('选择附件'),
      new File(['x'], 'a.png', { type: 'image/jpeg' }),
    );
    await waitFor(() =>
      expect(getMessages()).toContainEqual(
        expect.objectContaining({
          type: 'error',
          text: '仅支持 JPG、PNG、WebP、MP4、MOV、PDF 和 UTF-8 TXT 文件',
        }),
      ),
    );
    expect(mocked.uploadAttachment).not.toHaveBeenCalled();
  });

  it('opens an order screen draft locally and creates the conversation with its first message', async () => {
    const draft = buildConversationDraft({
      targetType: 'OWNER',
      businessNo: 'V10009',
      displayName: '李四',
      sourceOrderNo: 'KR2026121600001',
    });
    const created = conversation({
      id: 'cv-direct',
      type: 'DIRECT',
      subject: '来自客服订单会话',
      assigneeAdminId: '1',
      latestSequence: 1,
      unreadCount: 0,
    });
    engineApi.sendDirect.mockResolvedValue({
      conversation: created,
      message: { ...message(1, 'cv-direct'), senderType: 'ADMIN', senderId: '1', text: '您好' },
      meta: { created: true, reopened: false, duplicate: false },
    });
    const { user, location } = renderScreen(<CommunicationCenterScreen />, {
      path: PATH,
      at: { pathname: PATH, state: { [DRAFT_STATE_KEY]: draft } },
      permissions: READER,
    });
    expect(
      await screen.findByText('当前仅为本地聊天窗口；发送第一条消息后才会创建会话'),
    ).toBeInTheDocument();
    await waitFor(() => expect(location().state).toBeNull());
    const box = screen.getByRole('textbox', { name: '回复消息' });
    await user.type(box, '您好{Enter}');
    await waitFor(() => expect(engineApi.sendDirect).toHaveBeenCalledTimes(1));
    expect(engineApi.sendDirect.mock.calls[0]?.[0]).toMatchObject({
      text: '您好',
      draft: { targetBusinessId: 'V10009' },
    });
    await waitFor(() =>
      expect(getMessages()).toContainEqual(
        expect.objectContaining({ type: 'success', text: '一对一会话已创建，首条消息已发送' }),
      ),
    );
  });
});
