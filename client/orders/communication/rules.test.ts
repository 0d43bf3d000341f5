import { describe, expect, it } from 'vitest';
import { buildConversationDraft, DRAFT_STATE_KEY } from '../model/conversationDraft';
import {
  checkAttachment,
  chipSize,
  composerPlaceholder,
  conversationTitle,
  mayClose,
  maySend,
  mayTransfer,
  peopleLine,
  readDraft,
  showClaim,
  unreadBadge,
  type Actor,
} from './rules';
import type { Capabilities, Conversation } from './types';

const MiB = 1048576;
const ME = 'me';
const OTHER = 'other';

const caps = (over: Partial<Capabilities> = {}): Capabilities => ({
  mode: 'ACTIVE',
  directConversationAccessMode: 'PER_ADMIN_ISOLATED',
  messageMaxLength: 2000,
  messageAttachmentMaxCount: 9,
  messageVideoMaxCount: 1,
  allowedAttachmentTypes: ['IMAGE', 'VIDEO', 'DOCUMENT', 'TEXT'],
  ...over,
});

const conv = (
  type: Conversation['type'],
  assignee: string | null,
  status = 'OPEN',
): Conversation => ({
  id: 'c1',
  type,
  status,
  orderNo: null,
  assigneeAdminId: assignee,
  assigneeAdminName: assignee ? '林客服' : null,
  latestSequence: 3,
  updatedAt: '2026-12-16T10:00:00Z',
  version: 2,
});

const replier: Actor = { adminId: ME, canReply: true, canAssign: false, holdsAll: false };
const assigner: Actor = { ...replier, canAssign: true };
const superAdmin: Actor = { ...assigner, holdsAll: true };

describe('conversation rules', () => {
  it.each([
    [
      'order: anyone who may reply',
      caps(),
      conv('ORDER', null),
      replier,
      [true, false, false, false],
    ],
    ['unassigned support', caps(), conv('SUPPORT', null), assigner, [false, true, false, false]],
    [
      'support of another, no assign',
      caps(),
      conv('SUPPORT', OTHER),
      replier,
      [false, false, false, false],
    ],
    [
      'support of another, assign',
      caps(),
      conv('SUPPORT', OTHER),
      assigner,
      [true, false, true, true],
    ],
    [
      'isolated direct of another, assign',
      caps(),
      conv('DIRECT', OTHER),
      assigner,
      [false, false, false, false],
    ],
    [
      'isolated direct of another, *',
      caps(),
      conv('DIRECT', OTHER),
      superAdmin,
      [false, false, false, true],
    ],
    [
      'shared direct of another',
      caps({ directConversationAccessMode: 'SHARED_VISIBLE' }),
      conv('DIRECT', OTHER),
      assigner,
      [true, false, true, true],
    ],
    ['own direct', caps(), conv('DIRECT', ME), replier, [true, false, true, false]],
    ['closed', caps(), conv('SUPPORT', ME, 'CLOSED'), assigner, [false, false, false, false]],
    [
      'read-only module',
      caps({ mode: 'READ_ONLY' }),
      conv('SUPPORT', ME),
      assigner,
      [false, false, false, false],
    ],
  ] as const)('%s', (_name, c, conversation, actor, [send, claim, close, transfer]) => {
    expect([
      maySend(c, conversation, actor),
      showClaim(c, conversation, actor),
      mayClose(c, conversation, actor),
      mayTransfer(c, conversation, actor),
    ]).toEqual([send, claim, close, transfer]);
  });

  it.each([
    [{ ...replier, canReply: false }, conv('ORDER', null), false, '当前账号无回复权限'],
    [replier, conv('ORDER', null, 'READ_ONLY'), false, '当前会话或通讯模块为只读状态'],
    [replier, conv('SUPPORT', null), false, '请先认领客服会话后开始回复'],
    [replier, conv('DIRECT', null), false, '该主动会话尚未分配承接客服'],
    [replier, conv('SUPPORT', OTHER), false, '该会话已由其他客服承接'],
    [replier, conv('ORDER', null), true, '请先处理上一条发送失败的消息'],
    [replier, conv('ORDER', null), false, '输入消息（Enter 发送，Shift+Enter 换行）...'],
  ] as const)('placeholder %#', (actor, conversation, failed, text) => {
    expect(composerPlaceholder(caps(), conversation, actor, failed)).toBe(text);
  });
});

describe('attachment checks', () => {
  const image = { mediaType: 'IMAGE' as const };
  const video = { mediaType: 'VIDEO' as const };
  it.each([
    [
      'a.png as image/jpeg',
      { name: 'a.png', type: 'image/jpeg', size: 10 },
      caps(),
      [],
      '仅支持 JPG、PNG、WebP、MP4、MOV、PDF 和 UTF-8 TXT 文件',
    ],
    ['empty', { name: 'a.png', type: 'image/png', size: 0 }, caps(), [], '附件不能为空'],
    [
      'JPEG of 10 MB + 1 byte',
      { name: 'a.JPG', type: 'image/jpeg', size: 10 * MiB + 1 },
      caps(),
      [],
      '图片附件不能超过 10 MB',
    ],
    [
      'type not allowed',
      { name: 'a.txt', type: 'text/plain', size: 5 },
      caps({ allowedAttachmentTypes: ['IMAGE'] }),
      [],
      '当前通讯配置不允许上传该附件类型',
    ],
    [
      'second video',
      { name: 'a.mp4', type: 'video/mp4', size: 5 },
      caps(),
      [video],
      '单条消息最多上传 1 个视频',
    ],
    [
      'tenth attachment',
      { name: 'a.png', type: 'image/png', size: 5 },
      caps(),
      Array(9).fill(image),
      '单条消息最多上传 9 个附件',
    ],
  ])('%s', (_name, file, capabilities, ready, text) => {
    expect(checkAttachment(file, capabilities, ready)).toEqual({ ok: false, text });
  });

  it('accepts an allowed file whatever the case of its name and type', () => {
    expect(
      checkAttachment({ name: 'Clip.MOV', type: 'Video/QuickTime', size: MiB }, caps(), []),
    ).toEqual({
      ok: true,
      mediaType: 'VIDEO',
    });
  });

  it.each([
    [1, '1 KB'],
    [1025, '2 KB'],
    [MiB, '1.0 MB'],
    [5.55 * MiB, '5.5 MB'],
  ])('chip size of %i bytes is %s', (bytes, text) => {
    expect(chipSize(bytes)).toBe(text);
  });
});

describe('conversation texts', () => {
  it.each([
    [0, null],
    [99, '99'],
    [120, '99+'],
  ])('unread %i shows %s', (count, text) => {
    expect(unreadBadge(count)).toBe(text);
  });

  it('names conversations by their fallbacks', () => {
    expect(conversationTitle(conv('ORDER', null))).toBe('订单会话');
    expect(conversationTitle({ ...conv('ORDER', null), orderNo: 'KR1' })).toBe('KR1');
    expect(conversationTitle(conv('SUPPORT', null))).toBe('客服会话');
    expect(conversationTitle({ ...conv('DIRECT', ME), subject: '回访' })).toBe('回访');
    expect(
      conversationTitle({ ...conv('DIRECT', ME), directTargetBusinessId: 'V12345' }, true),
    ).toBe('V12345');
  });

  it('writes the people line', () => {
    expect(peopleLine(conv('SUPPORT', null), ME)).toBe('待认领');
    expect(peopleLine(conv('SUPPORT', ME), ME)).toBe('客服: 我');
    expect(peopleLine(conv('ORDER', null), ME)).toBe('-');
    expect(
      peopleLine(
        { ...conv('DIRECT', OTHER), directTargetBusinessId: 'D12345', originAdminId: ME },
        ME,
      ),
    ).toBe('D12345 · 发起 我 · 承接 林客服');
  });
});

describe('draft from an order screen', () => {
  const draft = buildConversationDraft({
    targetType: 'OWNER',
    businessNo: 'V12345',
    displayName: '张三',
    sourceOrderNo: 'KR2026',
  });

  it('takes a draft that keeps every rule', () => {
    expect(readDraft({ [DRAFT_STATE_KEY]: draft })).toEqual(draft);
  });

  it.each([
    [
      'OWNER with a D number',
      { targetBusinessId: 'D12345', draftId: 'order-direct:OWNER:D12345:KR2026' },
    ],
    ['another subject', { subject: '随便聊聊' }],
    ['a forged id', { draftId: 'order-direct:OWNER:V12345:other' }],
    ['lower-case number', { targetBusinessId: 'v12345' }],
    ['a name too long', { targetDisplayName: '名'.repeat(121) }],
  ])('ignores %s', (_name, change) => {
    expect(readDraft({ [DRAFT_STATE_KEY]: { ...draft, ...change } })).toBeNull();
  });
});
