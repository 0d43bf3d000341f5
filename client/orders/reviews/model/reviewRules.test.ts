import { describe, expect, it } from 'vitest';
import type { OrderDetail } from '../../model/types';
import {
  appealOrder,
  decisionBody,
  decisionReady,
  openDecisionForm,
  resolvedText,
} from './appealRules';
import type { DecisionForm } from './appealRules';
import {
  applyReviewFilter,
  editResetOrderNo,
  moderationSubmission,
  ratingTone,
  resetConfirmEnabled,
  resetEligible,
  reviewOrderNo,
  reviewRowActions,
  type ResetForm,
} from './reviewRules';
import type { ReviewAppeal } from './reviewTypes';

describe('review list', () => {
  it.each([
    { status: 'VISIBLE', canModerate: true, actions: ['hide', 'delete'] },
    { status: 'HIDDEN', canModerate: true, actions: ['restore', 'delete'] },
    { status: 'DELETED', canModerate: true, actions: [] },
    { status: 'VISIBLE', canModerate: false, actions: [] },
  ])('$status (moderator: $canModerate) offers $actions', ({ status, canModerate, actions }) => {
    expect(reviewRowActions(status, canModerate)).toEqual(actions);
  });

  it.each([
    { rating: 1, tone: 'low' },
    { rating: 2, tone: 'low' },
    { rating: 3, tone: 'plain' },
    { rating: 4, tone: 'plain' },
    { rating: 5, tone: 'top' },
  ])('draws $rating stars $tone', ({ rating, tone }) => {
    expect(ratingTone(rating)).toBe(tone);
  });

  it('sends the filter as set: provider trimmed, "ALL" and empty fields left out', () => {
    expect(
      applyReviewFilter({
        serviceProviderNo: ' D20001 ',
        rating: '1',
        status: 'ALL',
        from: '',
        to: '',
      }),
    ).toEqual({ serviceProviderNo: 'D20001', rating: '1' });
    expect(
      applyReviewFilter({
        serviceProviderNo: '',
        rating: 'ALL',
        status: 'HIDDEN',
        from: '2026-12-01 08:00',
        to: '',
      }),
    ).toEqual({ status: 'HIDDEN', from: new Date(2026, 11, 1, 8, 0).toISOString() });
  });

  it('takes the order number from the review, else its order', () => {
    expect(reviewOrderNo({ orderNo: 'KR1', order: { orderNo: 'KR2' } })).toBe('KR1');
    expect(reviewOrderNo({ orderNo: null, order: { orderNo: 'KR2' } })).toBe('KR2');
    expect(reviewOrderNo({ orderNo: ' ', order: null })).toBeNull();
  });

  it.each([
    {
      kind: 'hide' as const,
      sent: {
        kind: 'visibility',
        reviewId: 'r1',
        body: { reason: '内容违规五字', status: 'HIDDEN', expectedVersion: 4 },
      },
    },
    {
      kind: 'restore' as const,
      sent: {
        kind: 'visibility',
        reviewId: 'r1',
        body: { reason: '内容违规五字', status: 'VISIBLE', expectedVersion: 4 },
      },
    },
    {
      kind: 'delete' as const,
      sent: {
        kind: 'deletion',
        reviewId: 'r1',
        body: { reason: '内容违规五字', expectedVersion: 4 },
      },
    },
  ])('$kind sends the reason trimmed with the listed version', ({ kind, sent }) => {
    expect(moderationSubmission(kind, { documentId: 'r1', version: 4 }, '  内容违规五字 ')).toEqual(
      sent,
    );
  });
});

describe('review period reset', () => {
  const order = (status: string, review: OrderDetail['review'] = null) =>
    ({ documentId: 'o1', orderNo: 'KR202612010001', status, version: 3, review }) as OrderDetail;

  it.each([
    { status: 'COMPLETED', review: null, eligible: true },
    { status: 'PARTIALLY_REFUNDED', review: null, eligible: true },
    { status: 'COMPLETED', review: { documentId: 'r1', rating: 5 }, eligible: false },
    { status: 'REFUNDED', review: null, eligible: false },
    { status: 'IN_PROGRESS', review: null, eligible: false },
  ])('$status with review $review: eligible $eligible', ({ status, review, eligible }) => {
    expect(resetEligible(order(status, review))).toBe(eligible);
    expect(
      resetConfirmEnabled({
        orderNo: 'KR202612010001',
        order: order(status, review),
        reason: '老板申请延期',
      }),
    ).toBe(eligible);
  });

  it('needs a reason of five characters', () => {
    const form = { orderNo: 'KR202612010001', order: order('COMPLETED'), reason: ' 四个字符 ' };
    expect(resetConfirmEnabled(form)).toBe(false);
    expect(resetConfirmEnabled({ ...form, reason: '五个字符了' })).toBe(true);
  });

  it.each([
    { typed: 'kr202612010001 ', keeps: true },
    { typed: 'KR20261201000', keeps: false },
    { typed: '', keeps: false },
  ])('an edit to "$typed" keeps the order and reason: $keeps', ({ typed, keeps }) => {
    const form: ResetForm = {
      orderNo: 'KR202612010001',
      order: order('COMPLETED'),
      reason: '老板申请延期',
    };
    const edited = editResetOrderNo(form, typed);
    expect(edited.orderNo).toBe(typed);
    expect(edited.order !== null).toBe(keeps);
    expect(edited.reason).toBe(keeps ? '老板申请延期' : '');
  });
});

describe('appeal decision', () => {
  const appeal = (change: Partial<ReviewAppeal> = {}): ReviewAppeal => ({
    documentId: 'a1',
    appealNo: 'RA1-01',
    version: 2,
    status: 'PENDING',
    expectedAction: 'MODIFY_RATING',
    originalRatingSnapshot: 2,
    originalContentSnapshot: '原文',
    suggestedRating: 4,
    suggestedContent: null,
    ...change,
  });

  it.each([
    { change: {}, action: 'MODIFY_RATING', rating: '4', content: '原文' },
    { change: { suggestedRating: null }, action: 'MODIFY_RATING', rating: '2', content: '原文' },
    {
      change: { suggestedRating: null, originalRatingSnapshot: null },
      action: 'MODIFY_RATING',
      rating: '5',
      content: '原文',
    },
    {
      change: { expectedAction: null, suggestedContent: '建议' },
      action: 'DELETE',
      rating: '4',
      content: '建议',
    },
    { change: { expectedAction: 'NONE' }, action: 'DELETE', rating: '4', content: '原文' },
  ])(
    'opens on REJECT with $action, $rating stars and "$content"',
    ({ change, action, rating, content }) => {
      expect(openDecisionForm(appeal(change))).toEqual({
        decision: 'REJECT',
        action,
        rating,
        content,
        reason: '',
      });
    },
  );

  const form = (change: Partial<DecisionForm>): DecisionForm => ({
    decision: 'UPHOLD',
    action: 'MODIFY_RATING',
    rating: '4',
    content: '改后文字',
    reason: '核查后裁决理由',
    ...change,
  });

  it.each([
    {
      change: { decision: 'REJECT' as const },
      body: { decision: 'REJECT', reason: '核查后裁决理由', expectedVersion: 2 },
    },
    {
      change: { action: 'DELETE' as const },
      body: {
        decision: 'UPHOLD',
        reason: '核查后裁决理由',
        expectedVersion: 2,
        appliedAction: 'DELETE',
      },
    },
    {
      change: {},
      body: {
        decision: 'UPHOLD',
        reason: '核查后裁决理由',
        expectedVersion: 2,
        appliedAction: 'MODIFY_RATING',
        resolvedRating: 4,
      },
    },
    {
      change: { action: 'MODIFY_CONTENT' as const, content: ' 改后文字 ' },
      body: {
        decision: 'UPHOLD',
        reason: '核查后裁决理由',
        expectedVersion: 2,
        appliedAction: 'MODIFY_CONTENT',
        resolvedContent: '改后文字',
      },
    },
    {
      change: { action: 'MODIFY_BOTH' as const },
      body: {
        decision: 'UPHOLD',
        reason: '核查后裁决理由',
        expectedVersion: 2,
        appliedAction: 'MODIFY_BOTH',
        resolvedRating: 4,
        resolvedContent: '改后文字',
      },
    },
  ])('sends only the fields of $change', ({ change, body }) => {
    expect(decisionBody(form(change), 2)).toEqual(body);
  });

  it.each([
    { change: {}, ready: true },
    { change: { rating: '0' }, ready: false },
    { change: { rating: '2.5' }, ready: false },
    { change: { rating: '6' }, ready: false },
    { change: { rating: '' }, ready: false },
    { change: { rating: '0', action: 'DELETE' as const }, ready: true },
    { change: { rating: '0', decision: 'REJECT' as const }, ready: true },
    { change: { action: 'MODIFY_CONTENT' as const, content: '  ' }, ready: false },
    { change: { action: 'MODIFY_BOTH' as const, rating: '2.5' }, ready: false },
    { change: { reason: ' 四个字符 ' }, ready: false },
    { change: { decision: 'REJECT' as const, reason: '四个字符' }, ready: false },
  ])('$change: "提交裁决" enabled $ready', ({ change, ready }) => {
    expect(decisionReady(form(change))).toBe(ready);
  });

  it.each([
    { change: { appliedAction: 'DELETE', resolvedRating: 3 }, text: '评价已软删除' },
    {
      change: { appliedAction: 'MODIFY_BOTH', resolvedRating: 3, resolvedContent: '新文字' },
      text: '3 星 · 新文字',
    },
    { change: { appliedAction: 'MODIFY_CONTENT', resolvedContent: '新文字' }, text: '新文字' },
    { change: { appliedAction: null }, text: null },
  ])('shows the result of $change as $text', ({ change, text }) => {
    expect(resolvedText(appeal({ status: 'UPHELD', ...change }))).toBe(text);
  });

  it('finds the order of the appealed review', () => {
    expect(
      appealOrder(appeal({ review: { order: { documentId: 'o1', orderNo: 'KR1' } } })),
    ).toEqual({ id: 'o1', orderNo: 'KR1' });
    expect(appealOrder(appeal({ review: null }))).toBeNull();
  });
});
