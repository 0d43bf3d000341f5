import { describe, expect, it } from 'vitest';
import {
  APPROVE_PRESETS,
  applyPreset,
  canSubmitReview,
  reviewBody,
  reviewTextLine,
  switchDecision,
  type ReviewGate,
} from './completionReview';
import { lastTimelineReason, canSubmitArbitration } from './arbitration';
import { applyPendingFilter } from './acceptanceFilters';
import { isVideoFile } from '../../evidence/EvidenceTiles';

describe('first-check text', () => {
  it('three approve presets on an empty field give three lines in press order', () => {
    const text = APPROVE_PRESETS.reduce(applyPreset, '');
    expect(text.split('\n')).toEqual([...APPROVE_PRESETS]);
  });

  it.each([
    ['', '缺少截图', '缺少截图'],
    ['   ', '缺少截图', '缺少截图'],
    ['  已核对 \n', '缺少截图', '已核对\n缺少截图'],
  ])('preset on %j gives %j', (text, preset, expected) => {
    expect(applyPreset(text, preset)).toBe(expected);
  });

  it('2500 reject characters are cut to the first 2000 when switching to approve', () => {
    const typed = '驳'.repeat(1000) + 'x'.repeat(1500);
    const cut = switchDecision(typed, 'APPROVE');
    expect([...cut]).toHaveLength(2000);
    expect(cut).toBe(typed.slice(0, 2000));
    expect(switchDecision(typed, 'REJECT')).toBe(typed);
  });

  it.each([
    ['REJECT', '太糊', { problem: true, text: '驳回原因至少填写 5 个字' }],
    ['REJECT', '', { problem: false, text: '驳回理由将同步通知打手' }],
    ['REJECT', '截图模糊不清', { problem: false, text: '驳回理由将同步通知打手' }],
    ['APPROVE', '好', { problem: false, text: '通过后直接进入老板验收阶段' }],
  ] as const)('%s with %j reads %j', (decision, text, line) => {
    expect(reviewTextLine(decision, text)).toEqual(line);
  });
});

describe('first-check enable rule', () => {
  const ready: ReviewGate = {
    orderVersion: 3,
    evidenceCount: 2,
    canReadSensitive: true,
    running: false,
    decision: 'APPROVE',
    text: '',
  };
  it.each([
    ['ready to approve', {}, true],
    ['no evidence', { evidenceCount: 0 }, false],
    ['no order.sensitive.read', { canReadSensitive: false }, false],
    ['no order version', { orderVersion: null }, false],
    ['running', { running: true }, false],
    ['reject with 4 characters', { decision: 'REJECT', text: ' 一二三四 ' }, false],
    ['reject with 5 characters', { decision: 'REJECT', text: '一二三四五' }, true],
  ] as const)('%s → %s', (_name, change, enabled) => {
    expect(canSubmitReview({ ...ready, ...change })).toBe(enabled);
  });

  it('sends a null note for an empty approve and the trimmed reason for a reject', () => {
    expect(reviewBody('APPROVE', '  ', 4)).toEqual({
      decision: 'APPROVE',
      expectedVersion: 4,
      reviewNote: null,
    });
    expect(reviewBody('REJECT', ' 截图模糊不清 ', 4)).toEqual({
      decision: 'REJECT',
      expectedVersion: 4,
      rejectionReason: '截图模糊不清',
    });
  });

  it.each([
    [{ mediaType: 'VIDEO', mimeType: 'image/png' }, true],
    [{ mediaType: 'FILE', mimeType: 'Video/webm' }, true],
    [{ mediaType: 'IMAGE', mimeType: 'image/png' }, false],
  ])('%j is a video: %s', (file, video) => {
    expect(isVideoFile(file)).toBe(video);
  });
});

describe('arbitration', () => {
  const evidence = [{ documentId: 'f1', fileNo: 'BF1', mediaType: 'IMAGE' }];
  const order = {
    status: 'ACCEPTANCE_ARBITRATION',
    latestCompletionSubmission: {
      documentId: 's1',
      submissionNo: 'CS1',
      status: 'APPROVED',
      version: 1,
      evidence,
    },
  };
  it.each([
    ['ready', {}, true],
    ['order moved', { order: { ...order, status: 'COMPLETED' } }, false],
    ['no evidence', { order: { ...order, latestCompletionSubmission: null } }, false],
    ['no file access', { canReadSensitive: false }, false],
    ['short reason', { reason: '一二三四' }, false],
  ] as const)('%s → %s', (_name, change, enabled) => {
    expect(
      canSubmitArbitration({
        order,
        canReadSensitive: true,
        reason: '核对录屏后确认',
        running: false,
        ...change,
      }),
    ).toBe(enabled);
  });

  it('reads the reason of the newest timeline entry that has one', () => {
    expect(
      lastTimelineReason({
        statusTimeline: [
          { sequence: 3, fromStatus: 'A', toStatus: 'B', reason: '  ' },
          { sequence: 2, fromStatus: 'A', toStatus: 'B', reason: '老板认为未达标' },
          { sequence: 1, fromStatus: null, toStatus: 'A', reason: '创建' },
        ],
      }),
    ).toBe('老板认为未达标');
    expect(lastTimelineReason({ statusTimeline: [] })).toBeNull();
  });
});

describe('pending filter', () => {
  it('trims, drops empty fields and sends times as ISO UTC', () => {
    const query = applyPendingFilter({
      serviceProviderNo: ' d10001 ',
      gameId: '',
      from: '2026-12-01 08:00',
      to: '',
    });
    expect(query).toEqual({
      serviceProviderNo: 'd10001',
      from: new Date(2026, 11, 1, 8, 0).toISOString(),
    });
  });
});
