// The rules of the review list, its moderation dialogs and the review period reset.
import { putChoice, putText, putTime, type AppliedQuery } from '@/core/list';
import type { OrderDetail } from '../../model/types';
import type { Review } from './reviewTypes';

export interface ReviewFilter {
  serviceProviderNo: string;
  /** "ALL" or a star count "1" to "5". */
  rating: string;
  status: string;
  from: string;
  to: string;
}

export const DEFAULT_REVIEW_FILTER: ReviewFilter = {
  serviceProviderNo: '',
  rating: 'ALL',
  status: 'ALL',
  from: '',
  to: '',
};

export const REVIEW_STATUSES = ['VISIBLE', 'HIDDEN', 'DELETED'] as const;

export function applyReviewFilter(filter: ReviewFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'serviceProviderNo', filter.serviceProviderNo);
  putChoice(query, 'rating', filter.rating);
  putChoice(query, 'status', filter.status);
  putTime(query, 'from', filter.from);
  putTime(query, 'to', filter.to);
  return query;
}

export type ModerationKind = 'hide' | 'restore' | 'delete';

/** What a moderator may do to a review in its status: a deleted review is final. */
export function reviewRowActions(status: string, canModerate: boolean): ModerationKind[] {
  if (!canModerate) return [];
  if (status === 'VISIBLE') return ['hide', 'delete'];
  if (status === 'HIDDEN') return ['restore', 'delete'];
  return [];
}

export const MODERATION_TITLES: Record<ModerationKind, string> = {
  hide: '隐藏评价',
  restore: '恢复评价',
  delete: '软删除评价',
};

export const MODERATION_NOTICES: Record<ModerationKind, string> = {
  delete: '软删除不可通过可见性操作恢复；原评分、原文和处理记录会永久留档，并冲正相关成长值。',
  hide: '隐藏后评价不再参与打手公开评分与成长值计算，后续仍可恢复。',
  restore: '恢复后评价将重新参与打手公开评分与成长值计算。',
};

export const MODERATION_SUCCESS: Record<ModerationKind, string> = {
  hide: '评价已隐藏',
  restore: '评价已恢复公开',
  delete: '评价已软删除',
};

export const MODERATION_REASON_MAX = 1000;

export type ModerationSubmission =
  | {
      kind: 'visibility';
      reviewId: string;
      body: { reason: string; status: 'HIDDEN' | 'VISIBLE'; expectedVersion: number };
    }
  | { kind: 'deletion'; reviewId: string; body: { reason: string; expectedVersion: number } };

/** The request of a moderation, against the version the list showed. */
export function moderationSubmission(
  kind: ModerationKind,
  review: Pick<Review, 'documentId' | 'version'>,
  reason: string,
): ModerationSubmission {
  const common = { reason: reason.trim(), expectedVersion: review.version };
  if (kind === 'delete') return { kind: 'deletion', reviewId: review.documentId, body: common };
  return {
    kind: 'visibility',
    reviewId: review.documentId,
    body: {
      reason: common.reason,
      status: kind === 'hide' ? 'HIDDEN' : 'VISIBLE',
      expectedVersion: common.expectedVersion,
    },
  };
}

/** How the stars of a rating are drawn: red for 1-2, gold for a full 5. */
export function ratingTone(rating: number): 'low' | 'top' | 'plain' {
  if (rating <= 2) return 'low';
  if (rating >= 5) return 'top';
  return 'plain';
}

/** The order number of a review, from the review or its order. */
export function reviewOrderNo(review: Pick<Review, 'orderNo' | 'order'>): string | null {
  const orderNo = review.orderNo ?? review.order?.orderNo;
  return typeof orderNo === 'string' && orderNo.trim() ? orderNo : null;
}

// Review period reset.

/** The order may get a new review period: finished (or partly refunded) and not reviewed. */
export function resetEligible(order: Pick<OrderDetail, 'status' | 'review'>): boolean {
  const finished = order.status === 'COMPLETED' || order.status === 'PARTIALLY_REFUNDED';
  return finished && !order.review;
}

export interface ResetForm {
  orderNo: string;
  order: OrderDetail | null;
  reason: string;
}

export const EMPTY_RESET_FORM: ResetForm = { orderNo: '', order: null, reason: '' };

const sameNumber = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** A typed number that no longer names the resolved order drops the order and the reason. */
export function editResetOrderNo(form: ResetForm, orderNo: string): ResetForm {
  if (form.order && !sameNumber(orderNo, form.order.orderNo)) {
    return { orderNo, order: null, reason: '' };
  }
  return { ...form, orderNo };
}

export function resetConfirmEnabled(form: ResetForm): boolean {
  if (!form.order || !resetEligible(form.order)) return false;
  const length = [...form.reason.trim()].length;
  return length >= 5 && length <= 3000;
}
