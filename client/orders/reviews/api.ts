// The review and appeal operations and the keys their lists are cached under.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { DecisionBody } from './model/appealRules';
import type { ModerationSubmission } from './model/reviewRules';
import type { Review, ReviewAppeal } from './model/reviewTypes';

export const reviewKeys = {
  all: ['reviews'] as const,
  list: ['reviews', 'list'] as const,
};

export const appealKeys = {
  all: ['reviewAppeals'] as const,
  list: ['reviewAppeals', 'list'] as const,
};

export const fetchReviews = listFetcher<Review>('reviewList');
export const fetchAppeals = listFetcher<ReviewAppeal>('reviewAppealsList');

export async function sendModeration(
  submission: ModerationSubmission,
  idempotencyKey: string,
): Promise<void> {
  const key = submission.kind === 'visibility' ? 'reviewVisibility' : 'reviewDelete';
  await request(key, {
    params: { reviewId: submission.reviewId },
    body: submission.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function resetReviewWindow(
  input: { orderId: string; body: { expectedVersion: number; reason: string } },
  idempotencyKey: string,
): Promise<{ reviewDeadlineAt?: string | null }> {
  const envelope = await request<{ data?: { reviewDeadlineAt?: string | null } }>(
    'reviewWindowReset',
    { params: { orderId: input.orderId }, body: input.body, idempotencyKey, encryption: 'auto' },
  );
  return envelope.data ?? {};
}

export async function decideAppeal(
  input: { appealId: string; body: DecisionBody },
  idempotencyKey: string,
): Promise<void> {
  await request('reviewAppealsDecide', {
    params: { appealId: input.appealId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}
