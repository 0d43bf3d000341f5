import { describe, expect, it } from 'vitest';
import {
  getAssignmentChangeLabel,
  getOrderLifecycleSummaries,
  mergeBusinessFiles,
  timelineLine,
} from './detailSummaries';
import type { BusinessFile } from './types';

const states = (order: Parameters<typeof getOrderLifecycleSummaries>[0]) =>
  getOrderLifecycleSummaries(order).map((box) => box.state);

describe('lifecycle summaries', () => {
  it.each([
    {
      name: 'nothing yet',
      order: { platformReview: null, ownerAcceptance: null, afterSaleSummary: null },
      expected: [
        { text: '尚未进入平台初验' },
        { text: '尚未进入老板验收' },
        { text: '暂无售后工单' },
      ],
    },
    {
      name: 'acceptance with only a deadline waits for the owner; blank members do not count',
      order: {
        platformReview: { status: '  ' },
        ownerAcceptance: { deadlineAt: '2026-12-20T00:00:00Z', acceptedAt: '' },
        afterSaleSummary: { status: 42 },
      },
      expected: [
        { text: '尚未进入平台初验' },
        { text: '待老板验收' },
        { dictionary: 'AFTER_SALE_STATUS', code: '42' },
      ],
    },
    {
      name: 'a source alone means accepted',
      order: {
        platformReview: { status: 'ACCEPTED' },
        ownerAcceptance: { source: 'AUTO_TIMEOUT' },
        afterSaleSummary: { status: Number.NaN },
      },
      expected: [
        { dictionary: 'COMPLETION_STATUS', code: 'ACCEPTED' },
        { text: '已完成验收' },
        { text: '暂无售后工单' },
      ],
    },
  ])('$name', ({ order, expected }) => {
    expect(states(order)).toEqual(expected);
  });

  it('lists the details of each box with missing values as null', () => {
    const [review, acceptance, afterSale] = getOrderLifecycleSummaries({
      platformReview: { submittedAt: '2026-12-01T00:00:00Z' },
      ownerAcceptance: null,
      afterSaleSummary: { caseNo: 'AS1', issueType: 'QUALITY' },
    });
    expect(review!.details.map((d) => [d.label, d.value])).toEqual([
      ['提交时间', '2026-12-01T00:00:00Z'],
      ['通过时间', null],
    ]);
    expect(acceptance!.details.map((d) => d.label)).toEqual(['截止时间', '验收时间', '验收来源']);
    expect(afterSale!.details.map((d) => d.value)).toEqual(['AS1', 'QUALITY', null, null]);
  });
});

describe('assignment change label', () => {
  const p = (displayName: string) => ({
    documentId: displayName,
    displayName,
    serviceProviderNo: 'D10001',
  });
  it.each([
    [null, p('阿杰'), '未分派 → 阿杰'],
    [p('阿杰'), p('小明'), '阿杰 → 小明'],
    [p('阿杰'), null, '阿杰 → 未分派'],
  ])('%j to %j', (from, to, label) => {
    expect(getAssignmentChangeLabel({ fromServiceProvider: from, toServiceProvider: to })).toBe(
      label,
    );
  });
});

describe('merging business files', () => {
  const file = (documentId: string, fileNo: string): BusinessFile => ({
    documentId,
    fileNo,
    mediaType: 'IMAGE',
  });
  it('keeps the first position and the later copy', () => {
    const merged = mergeBusinessFiles(
      [file('a', 'old-a'), file('b', 'b')],
      [file('c', 'c'), file('a', 'new-a')],
      null,
    );
    expect(merged.map((f) => f.fileNo)).toEqual(['new-a', 'b', 'c']);
  });
});

describe('timeline line', () => {
  it.each([
    [{ reason: 'owner_paid_order', actorName: '' }, '操作人：系统'],
    [{ reason: '老板申请退款', actorName: '客服小王' }, '老板申请退款 · 操作人：客服小王'],
    [{ reason: 'PAYMENT.CONFIRMED-1', actorName: null }, '操作人：系统'],
    [{ reason: '  ', actorName: 'A' }, '操作人：A'],
  ])('%j reads %s', (entry, line) => expect(timelineLine(entry)).toBe(line));
});
