import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
const tokens: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'dispatcher', 'support']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
});
afterAll(() => api.stop());

interface ReviewRow {
  documentId: string;
  orderId: string;
  orderNo: string;
  rating: number;
  content: string;
  status: string;
  version: number;
  isAnonymous: boolean;
  serviceProvider: { serviceProviderNo: string } | null;
  availableActions: string[];
}
interface AppealRow {
  documentId: string;
  appealNo: string;
  appealIndex: number;
  status: string;
  version: number;
  expectedAction: string | null;
  submittedAt: string;
  review: { documentId: string; order: { documentId: string; orderNo: string } };
  appliedAction: string | null;
  resolvedRating: number | null;
  resolvedContent: string | null;
  decidedByNameSnapshot: string | null;
  decidedAt: string | null;
}
type OrderRow = {
  document_id: string;
  order_no: string;
  status: string;
  version: number;
};

const post = (path: string, body: unknown, who = 'support', key?: string) =>
  api.call('POST', path, {
    token: tokens[who],
    body,
    headers: key ? { 'idempotency-key': key } : undefined,
  });

async function reviews(query = '') {
  const reply = await api.call('GET', `/esports/v1/reviews?pageSize=50${query}`, {
    token: tokens.support,
  });
  expect(reply.status).toBe(200);
  return { rows: at(reply.json, 'data') as ReviewRow[], total: at(reply.json, 'meta.total') };
}

async function appeals(query = '') {
  const reply = await api.call('GET', `/esports/v1/review-appeals?pageSize=50${query}`, {
    token: tokens.support,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as AppealRow[];
}

async function review(id: string): Promise<ReviewRow> {
  const found = (await reviews()).rows.find((row) => row.documentId === id);
  if (!found) throw new Error(`review ${id} not listed`);
  return found;
}

async function orderDetail(orderId: string) {
  const reply = await api.call('GET', `/esports/v1/orders/${orderId}`, { token: tokens.admin });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as { version: number; status: string; review: unknown };
}

const unreviewedOrders = (status: string) =>
  api.readStore<OrderRow>(
    `SELECT o.document_id, o.order_no, o.status, o.version FROM orders o
     WHERE o.status = ? AND o.order_no NOT LIKE 'KB%'
       AND NOT EXISTS (SELECT 1 FROM reviews r WHERE r.order_id = o.id) ORDER BY o.id`,
    status,
  );

const moderate = (
  row: { documentId: string },
  kind: 'HIDDEN' | 'VISIBLE' | 'DELETED',
  version: number,
  key?: string,
) =>
  kind === 'DELETED'
    ? post(
        `/esports/v1/reviews/${row.documentId}/deletion`,
        { reason: '内容违规，予以删除', expectedVersion: version },
        'support',
        key,
      )
    : post(
        `/esports/v1/reviews/${row.documentId}/visibility`,
        { reason: '核实后调整可见性', status: kind, expectedVersion: version },
        'support',
        key,
      );

describe('review list', () => {
  it('seeds reviews of every status and star, appeals in each status and unreviewed finished orders', async () => {
    const { rows } = await reviews();
    expect(new Set(rows.map((r) => r.status))).toEqual(new Set(['VISIBLE', 'HIDDEN', 'DELETED']));
    expect(new Set(rows.map((r) => r.rating))).toEqual(new Set([1, 2, 3, 4, 5]));
    expect(rows.some((r) => r.isAnonymous)).toBe(true);
    expect(new Set((await appeals()).map((a) => a.status))).toEqual(
      new Set(['PENDING', 'UPHELD', 'REJECTED']),
    );
    expect((await unreviewedOrders('COMPLETED')).length).toBeGreaterThanOrEqual(2);
    expect((await unreviewedOrders('PARTIALLY_REFUNDED')).length).toBeGreaterThanOrEqual(1);
  });

  it('filters by provider, star, status and submission time, newest first', async () => {
    const { rows: all } = await reviews();
    const provider = all.find((r) => r.serviceProvider)!.serviceProvider!.serviceProviderNo;
    const cases: [string, (r: ReviewRow) => boolean][] = [
      [
        `&serviceProviderNo=${provider.toLowerCase()}`,
        (r) => r.serviceProvider?.serviceProviderNo === provider,
      ],
      ['&rating=1', (r) => r.rating === 1],
      ['&status=HIDDEN', (r) => r.status === 'HIDDEN'],
      ['&rating=5&status=VISIBLE', (r) => r.rating === 5 && r.status === 'VISIBLE'],
    ];
    for (const [query, keep] of cases) {
      const { rows, total } = await reviews(query);
      expect(
        rows.map((r) => r.documentId),
        query,
      ).toEqual(all.filter(keep).map((r) => r.documentId));
      expect(total).toBe(rows.length);
    }
    const submitted = await api.readStore<{ submitted_at: number }>(
      'SELECT submitted_at FROM reviews ORDER BY submitted_at DESC',
    );
    const middle = new Date(
      submitted[Math.floor(submitted.length / 2)]!.submitted_at,
    ).toISOString();
    const before = (await reviews(`&to=${middle}`)).rows;
    const after = (await reviews(`&from=${middle}`)).rows;
    expect(before.length + after.length).toBe(all.length + 1);
    for (const query of [
      '&rating=6',
      '&rating=2.5',
      '&status=GONE',
      `&from=${middle}&to=2000-01-01T00:00:00Z`,
    ]) {
      expect(
        (await api.call('GET', `/esports/v1/reviews?${query.slice(1)}`, { token: tokens.support }))
          .status,
        query,
      ).toBe(400);
    }
  });

  it('is read with review.read only', async () => {
    const reply = await api.call('GET', '/esports/v1/reviews', { token: tokens.dispatcher });
    expect(reply.status).toBe(403);
  });
});

describe('moderation', () => {
  it('moves VISIBLE ⇄ HIDDEN and to a final DELETED, each against the version read', async () => {
    const target = (await reviews('&status=VISIBLE')).rows[0]!;
    expect(target.availableActions).toEqual(['HIDE', 'DELETE']);
    expect((await moderate(target, 'HIDDEN', target.version + 1)).status).toBe(409);
    const hidden = await moderate(target, 'HIDDEN', target.version);
    expect(hidden.status).toBe(200);
    expect(at(hidden.json, 'data')).toMatchObject({
      status: 'HIDDEN',
      version: target.version + 1,
    });
    // Hidden twice: the review is no longer visible, whatever version is sent.
    const again = await moderate(target, 'HIDDEN', target.version + 1);
    expect(again.status).toBe(409);
    expect(at(again.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    expect((await review(target.documentId)).availableActions).toEqual(['SHOW', 'DELETE']);
    expect((await moderate(target, 'VISIBLE', target.version + 1)).status).toBe(200);
    expect((await moderate(target, 'DELETED', target.version + 2)).status).toBe(200);
    const deleted = await review(target.documentId);
    expect(deleted).toMatchObject({
      status: 'DELETED',
      version: target.version + 3,
      availableActions: [],
    });
    for (const kind of ['VISIBLE', 'HIDDEN', 'DELETED'] as const) {
      const refused = await moderate(target, kind, deleted.version);
      expect(refused.status, kind).toBe(409);
      expect(at(refused.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    }
    const audit = await api.readStore<{ action: string; reason: string }>(
      'SELECT action, reason FROM audit_logs WHERE target_id = ? ORDER BY id',
      target.documentId,
    );
    expect(audit.map((a) => a.action)).toEqual(['REVIEW_HIDDEN', 'REVIEW_SHOWN', 'REVIEW_DELETED']);
  });

  it('asks for a reason of 5 to 1000 characters and review.moderate', async () => {
    const target = (await reviews('&status=VISIBLE')).rows[0]!;
    const path = `/esports/v1/reviews/${target.documentId}/visibility`;
    for (const reason of ['四个字符', '字'.repeat(1001)]) {
      const reply = await post(path, { reason, status: 'HIDDEN', expectedVersion: target.version });
      expect(reply.status, reason.slice(0, 5)).toBe(400);
    }
    const forbidden = await post(
      path,
      { reason: '核实后隐藏评价', status: 'HIDDEN', expectedVersion: target.version },
      'dispatcher',
    );
    expect(forbidden.status).toBe(403);
    expect((await review(target.documentId)).version).toBe(target.version);
  });

  it('counts only visible reviews in the provider rating', async () => {
    const { rows } = await reviews('&status=VISIBLE');
    const target = rows.find((r) => r.serviceProvider)!;
    const providerNo = target.serviceProvider!.serviceProviderNo;
    const ratingOf = async () =>
      (
        await api.readStore<{ average_rating: string | null }>(
          `SELECT r.average_rating FROM service_providers sp
           LEFT JOIN order_provider_ratings r ON r.provider_id = sp.id WHERE sp.business_no = ?`,
          providerNo,
        )
      )[0]!.average_rating;
    expect((await moderate(target, 'HIDDEN', target.version)).status).toBe(200);
    const visible = (await reviews(`&serviceProviderNo=${providerNo}&status=VISIBLE`)).rows;
    const expected = visible.length
      ? (visible.reduce((sum, r) => sum + r.rating, 0) / visible.length).toFixed(2)
      : null;
    expect(await ratingOf()).toBe(expected);
  });
});

describe('review period reset', () => {
  it('gives an unreviewed finished order a new period against its version, and refuses the rest', async () => {
    const order = (await unreviewedOrders('COMPLETED'))[0]!;
    const path = `/esports/v1/orders/${order.document_id}/review-window/reset`;
    const stale = await post(path, {
      reason: '老板申请延长评价期',
      expectedVersion: order.version + 1,
    });
    expect(stale.status).toBe(409);
    expect(at(stale.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    const reset = await post(path, {
      reason: '老板申请延长评价期',
      expectedVersion: order.version,
    });
    expect(reset.status).toBe(200);
    const deadline = Date.parse(at(reset.json, 'data.reviewDeadlineAt') as string);
    const now = Date.parse(reset.headers.get('date')!);
    expect(deadline - now).toBeGreaterThan(6 * 24 * 3600 * 1000);
    expect((await orderDetail(order.document_id)).version).toBe(order.version + 1);

    const reviewed = (await reviews()).rows.find((r) => r.status === 'VISIBLE')!;
    const reviewedOrder = await orderDetail(reviewed.orderId);
    expect(reviewedOrder.review).toMatchObject({ documentId: reviewed.documentId });
    const inProgress = (
      await api.readStore<OrderRow>(
        "SELECT document_id, version FROM orders WHERE status = 'IN_PROGRESS' LIMIT 1",
      )
    )[0]!;
    for (const [id, version] of [
      [reviewed.orderId, reviewedOrder.version],
      [inProgress.document_id, inProgress.version],
    ] as const) {
      const refused = await post(`/esports/v1/orders/${id}/review-window/reset`, {
        reason: '老板申请延长评价期',
        expectedVersion: version,
      });
      expect(refused.status).toBe(422);
      expect(at(refused.json, 'error.code')).toBe('REVIEW_WINDOW_RESET_NOT_ALLOWED');
    }
  });

  it('lets an owner review an order whose period ended only after a reset', async () => {
    const candidates = await unreviewedOrders('COMPLETED');
    const ended = (
      await api.readStore<{ document_id: string; version: number }>(
        `SELECT o.document_id, o.version FROM orders o JOIN order_facts f ON f.order_id = o.id
         WHERE o.document_id IN (${candidates.map(() => '?').join(',')})
           AND f.review_deadline_at < ?`,
        ...candidates.map((c) => c.document_id),
        Date.now() + 3600 * 1000,
      )
    )[0]!;
    const body = { rating: 2, content: '超时完成', isAnonymous: true };
    const late = await api.call('POST', `/dev/v1/orders/${ended.document_id}/review`, { body });
    expect(late.status).toBe(422);
    expect(at(late.json, 'error.code')).toBe('REVIEW_WINDOW_CLOSED');
    await post(`/esports/v1/orders/${ended.document_id}/review-window/reset`, {
      reason: '老板申请延长评价期',
      expectedVersion: ended.version,
    });
    const posted = await api.call('POST', `/dev/v1/orders/${ended.document_id}/review`, { body });
    expect(posted.status).toBe(200);
    expect(at(posted.json, 'data')).toMatchObject({
      rating: 2,
      isAnonymous: true,
      status: 'VISIBLE',
    });
    const twice = await api.call('POST', `/dev/v1/orders/${ended.document_id}/review`, { body });
    expect(at(twice.json, 'error.code')).toBe('REVIEW_ALREADY_EXISTS');
  });
});

describe('appeals', () => {
  it('lists pending appeals oldest first', async () => {
    const pending = await appeals('&status=PENDING');
    expect(pending.length).toBeGreaterThan(1);
    const times = pending.map((a) => Date.parse(a.submittedAt));
    expect(times).toEqual([...times].sort((a, b) => a - b));
  });

  async function filedAppeal(expectedAction: string, extra: Record<string, unknown> = {}) {
    // A visible review without a pending appeal: a provider files one appeal at a time.
    const free = await api.readStore<{ document_id: string }>(
      `SELECT r.document_id FROM reviews r WHERE r.status = 'VISIBLE' AND NOT EXISTS
         (SELECT 1 FROM review_appeals a WHERE a.review_id = r.id AND a.status = 'PENDING')
       ORDER BY r.id LIMIT 1`,
    );
    const target = await review(free[0]!.document_id);
    const filed = await api.call('POST', `/dev/v1/reviews/${target.documentId}/appeals`, {
      body: { expectedAction, reason: '评价与事实不符', ...extra },
    });
    expect(filed.status).toBe(200);
    return { target, appeal: at(filed.json, 'data') as AppealRow };
  }

  const decide = (appeal: AppealRow, body: Record<string, unknown>, key?: string) =>
    post(
      `/esports/v1/review-appeals/${appeal.documentId}/decision`,
      { reason: '核查聊天记录后裁决', expectedVersion: appeal.version, ...body },
      'support',
      key,
    );

  it('upholds with the chosen action and records who decided', async () => {
    const { target, appeal } = await filedAppeal('MODIFY_RATING', { suggestedRating: 4 });
    const upheld = await decide(appeal, {
      decision: 'UPHOLD',
      appliedAction: 'MODIFY_RATING',
      resolvedRating: 4,
    });
    expect(upheld.status).toBe(200);
    expect(at(upheld.json, 'data')).toMatchObject({
      status: 'UPHELD',
      appliedAction: 'MODIFY_RATING',
      resolvedRating: 4,
      resolvedContent: null,
      version: appeal.version + 1,
    });
    expect(at(upheld.json, 'data.decidedByNameSnapshot')).toBeTruthy();
    expect(at(upheld.json, 'data.decidedAt')).toBeTruthy();
    expect(await review(target.documentId)).toMatchObject({
      rating: 4,
      content: target.content,
      status: 'VISIBLE',
    });

    const second = await filedAppeal('MODIFY_BOTH');
    expect(second.appeal.appealIndex).toBeGreaterThan(1);
    expect(
      (
        await decide(second.appeal, {
          decision: 'UPHOLD',
          appliedAction: 'MODIFY_BOTH',
          resolvedRating: 5,
          resolvedContent: '  改后的评价  ',
        })
      ).status,
    ).toBe(200);
    expect(await review(second.target.documentId)).toMatchObject({
      rating: 5,
      content: '改后的评价',
    });

    const third = await filedAppeal('DELETE');
    expect(
      (await decide(third.appeal, { decision: 'UPHOLD', appliedAction: 'DELETE' })).status,
    ).toBe(200);
    expect((await review(third.target.documentId)).status).toBe('DELETED');
  });

  it('refuses a decision that lacks what its action applies, or comes too late', async () => {
    const { target, appeal } = await filedAppeal('MODIFY_CONTENT');
    const refused: [Record<string, unknown>, number][] = [
      [{ decision: 'UPHOLD', appliedAction: 'MODIFY_RATING', resolvedRating: 0 }, 422],
      [{ decision: 'UPHOLD', appliedAction: 'MODIFY_RATING', resolvedRating: 2.5 }, 422],
      [{ decision: 'UPHOLD', appliedAction: 'MODIFY_CONTENT', resolvedContent: '   ' }, 422],
      [{ decision: 'UPHOLD' }, 422],
      [{ decision: 'REJECT', appliedAction: 'DELETE' }, 422],
      [{ decision: 'UPHOLD', appliedAction: 'DELETE', expectedVersion: appeal.version + 1 }, 409],
    ];
    for (const [body, status] of refused) {
      expect((await decide(appeal, body)).status, JSON.stringify(body)).toBe(status);
    }
    expect((await review(target.documentId)).status).toBe('VISIBLE');
    const rejected = await decide(appeal, { decision: 'REJECT' });
    expect(at(rejected.json, 'data')).toMatchObject({ status: 'REJECTED', appliedAction: null });
    const late = await decide({ ...appeal, version: appeal.version + 1 }, { decision: 'REJECT' });
    expect(late.status).toBe(409);
    expect(at(late.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
  });

  it('gives a replayed decision its first reply and one effect', async () => {
    const { target, appeal } = await filedAppeal('MODIFY_RATING');
    const key = randomUUID();
    const body = { decision: 'UPHOLD', appliedAction: 'MODIFY_RATING', resolvedRating: 3 };
    const first = await decide(appeal, body, key);
    const again = await decide(appeal, body, key);
    expect(first.status).toBe(200);
    expect(again.status).toBe(200);
    expect(at(again.json, 'data')).toEqual(at(first.json, 'data'));
    expect((await review(target.documentId)).version).toBe(target.version + 1);
    const audit = await api.readStore<{ n: number }>(
      'SELECT COUNT(*) AS n FROM audit_logs WHERE target_id = ?',
      appeal.documentId,
    );
    expect(audit[0]!.n).toBe(1);
  });
});
