import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
const tokens: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'support']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
});
afterAll(() => api.stop());

interface Submission {
  documentId: string;
  submissionNo: string;
  attemptNo: number;
  orderId: string;
  orderNo: string;
  orderVersion: number;
  evidence: unknown[];
  serviceProvider: { serviceProviderNo: string } | null;
}

const post = (path: string, body: unknown, who = 'support') =>
  api.call('POST', path, { token: tokens[who], body });

async function queue(query = '') {
  const reply = await api.call('GET', `/esports/v1/completions/pending?pageSize=50${query}`, {
    token: tokens.support,
  });
  expect(reply.status).toBe(200);
  return { rows: at(reply.json, 'data') as Submission[], total: at(reply.json, 'meta.total') };
}

async function order(orderId: string) {
  const reply = await api.call('GET', `/esports/v1/orders/${orderId}`, { token: tokens.admin });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as {
    status: string;
    version: number;
    ownerAcceptance: { source?: string; deadlineAt?: string } | null;
    latestCompletionSubmission: { documentId: string; status: string } | null;
    statusTimeline: { toStatus: string; reason: string | null }[];
  };
}

// Time passes for the store; the sessions it outlived are signed in again.
async function advanceClock(seconds: number) {
  await api.call('POST', '/dev/v1/clock/advance', { body: { seconds } });
  for (const who of ['admin', 'support']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
}

const review = (s: Pick<Submission, 'documentId'>, body: Record<string, unknown>) =>
  post(`/esports/v1/completion-submissions/${s.documentId}/review`, body);

/** An order in progress, as the seed leaves several. */
async function orderInProgress(skip = 0): Promise<{ document_id: string }> {
  const rows = await api.readStore<{ document_id: string }>(
    `SELECT document_id FROM orders WHERE status = 'IN_PROGRESS' AND service_provider_id IS NOT NULL
     ORDER BY id LIMIT 1 OFFSET ?`,
    skip,
  );
  return rows[0]!;
}

async function submitCompletion(orderId: string, body: Record<string, unknown> = {}) {
  const reply = await api.call('POST', `/dev/v1/orders/${orderId}/completion`, {
    body: { description: '已达成目标段位', ...body },
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as { submissionId: string; attemptNo: number };
}

describe('first check of completion submissions', () => {
  it('queues pending submissions oldest first, with attempts, evidence and the order version', async () => {
    const { rows, total } = await queue();
    expect(total).toBe(rows.length);
    expect(rows.length).toBeGreaterThanOrEqual(4);
    expect(rows.some((r) => r.attemptNo === 2)).toBe(true);
    expect(rows.some((r) => r.evidence.length === 0)).toBe(true);
    for (const row of rows) expect(row.orderVersion).toBeGreaterThan(0);
    const provider = rows.find((r) => r.serviceProvider)!.serviceProvider!.serviceProviderNo;
    const byProvider = await queue(`&serviceProviderNo=${provider.toLowerCase()}`);
    expect(byProvider.rows.length).toBeGreaterThan(0);
    for (const row of byProvider.rows) {
      expect(row.serviceProvider?.serviceProviderNo).toBe(provider);
    }
    const todos = await api.call('GET', '/esports/v1/dashboard/todos', { token: tokens.support });
    expect(at(todos.json, 'data.todos.pendingCompletions')).toBe(total);
  });

  it('refuses a stale version, a submission without evidence and a short reject reason', async () => {
    const { rows } = await queue();
    const withEvidence = rows.find((r) => r.evidence.length > 0)!;
    const stale = await review(withEvidence, {
      decision: 'APPROVE',
      expectedVersion: withEvidence.orderVersion + 1,
      reviewNote: null,
    });
    expect([stale.status, at(stale.json, 'error.code')]).toEqual([409, 'ORDER_VERSION_CONFLICT']);
    const bare = rows.find((r) => r.evidence.length === 0)!;
    const noEvidence = await review(bare, {
      decision: 'APPROVE',
      expectedVersion: bare.orderVersion,
      reviewNote: null,
    });
    expect(noEvidence.status).toBe(422);
    const short = await review(withEvidence, {
      decision: 'REJECT',
      expectedVersion: withEvidence.orderVersion,
      rejectionReason: ' 太模糊 ',
    });
    expect(short.status).toBe(400);
    expect((await order(withEvidence.orderId)).status).toBe('PLATFORM_REVIEW');
  });

  it('reject sends the order back; the resubmission is attempt 2 and the first one is stale', async () => {
    const target = await orderInProgress();
    const first = await submitCompletion(target.document_id);
    expect(first.attemptNo).toBe(1);
    const queued = (await queue()).rows.find((r) => r.orderId === target.document_id)!;
    expect(queued.evidence).toHaveLength(2);
    const rejected = await review(queued, {
      decision: 'REJECT',
      expectedVersion: queued.orderVersion,
      rejectionReason: '缺少关键结算数据凭证，请补充截图',
    });
    expect(rejected.status).toBe(200);
    let current = await order(target.document_id);
    expect(current.status).toBe('IN_PROGRESS');
    expect(current.statusTimeline[0]!.reason).toBe('缺少关键结算数据凭证，请补充截图');

    const second = await submitCompletion(target.document_id);
    expect(second.attemptNo).toBe(2);
    current = await order(target.document_id);
    const again = await review(queued, {
      decision: 'APPROVE',
      expectedVersion: current.version,
      reviewNote: null,
    });
    expect([again.status, at(again.json, 'error.code')]).toEqual([
      409,
      'COMPLETION_SUBMISSION_STALE',
    ]);
    const approved = await review(
      { documentId: second.submissionId },
      { decision: 'APPROVE', expectedVersion: current.version, reviewNote: '凭证齐全' },
    );
    expect(approved.status).toBe(200);
    current = await order(target.document_id);
    expect(current.status).toBe('PENDING_OWNER_ACCEPTANCE');
    expect(current.ownerAcceptance?.deadlineAt).toBeTruthy();
    const duties = await api.readStore<{ duty: string; email: string }>(
      `SELECT d.duty, u.email FROM order_admin_duties d JOIN admin_users u ON u.id = d.admin_user_id
       JOIN orders o ON o.id = d.order_id WHERE o.document_id = ?`,
      target.document_id,
    );
    expect(duties).toEqual([{ duty: 'FIRST_CHECK', email: 'support@krov.local' }]);
  });
});

describe('acceptance arbitration', () => {
  let disputed = '';

  it('refuses the first checker with ADMIN_DUTY_CONFLICT; another admin completes it', async () => {
    const target = await orderInProgress(1);
    disputed = target.document_id;
    const { submissionId } = await submitCompletion(disputed);
    let current = await order(disputed);
    expect(
      (
        await review(
          { documentId: submissionId },
          { decision: 'APPROVE', expectedVersion: current.version, reviewNote: null },
        )
      ).status,
    ).toBe(200);
    const dispute = await api.call('POST', `/dev/v1/orders/${disputed}/owner-acceptance`, {
      body: { decision: 'DISPUTE', reason: '段位没有达到约定目标' },
    });
    expect(dispute.status).toBe(200);
    current = await order(disputed);
    expect(current.status).toBe('ACCEPTANCE_ARBITRATION');
    expect(current.statusTimeline[0]!.reason).toBe('段位没有达到约定目标');

    const arbitrate = (who: string, decision: string, expectedVersion: number) =>
      post(
        `/esports/v1/orders/${disputed}/acceptance-arbitration`,
        { decision, reason: '核对录屏后确认达标', expectedVersion },
        who,
      );
    const refused = await arbitrate('support', 'COMPLETE', current.version);
    expect([refused.status, at(refused.json, 'error.code')]).toEqual([403, 'ADMIN_DUTY_CONFLICT']);
    expect(at(refused.json, 'error.message')).toContain('平台初验');
    expect((await arbitrate('admin', 'COMPLETE', current.version - 1)).status).toBe(409);
    const done = await arbitrate('admin', 'COMPLETE', current.version);
    expect(done.status).toBe(200);
    current = await order(disputed);
    expect(current.status).toBe('COMPLETED');
    expect(current.ownerAcceptance?.source).toBe('ARBITRATION');
    // The order left arbitration: a late decision is a state conflict, whatever its version.
    const late = await arbitrate('admin', 'REWORK', current.version);
    expect([late.status, at(late.json, 'error.code')]).toEqual([409, 'ORDER_STATE_CONFLICT']);
  });

  it('rework sends a seeded arbitration order back to fulfilment', async () => {
    const [seeded] = await api.readStore<{ document_id: string; version: number }>(
      `SELECT document_id, version FROM orders WHERE status = 'ACCEPTANCE_ARBITRATION' ORDER BY id LIMIT 1`,
    );
    const reply = await post(
      `/esports/v1/orders/${seeded!.document_id}/acceptance-arbitration`,
      {
        decision: 'REWORK',
        reason: '录屏显示目标未达成，需返工',
        expectedVersion: seeded!.version,
      },
      'admin',
    );
    expect(reply.status).toBe(200);
    expect((await order(seeded!.document_id)).status).toBe('IN_PROGRESS');
  });
});

describe('owner acceptance deadline', () => {
  it('completes an approved order as AUTO_CONFIRMED once the clock passes its deadline', async () => {
    const target = await orderInProgress(2);
    const { submissionId } = await submitCompletion(target.document_id);
    const current = await order(target.document_id);
    await review(
      { documentId: submissionId },
      { decision: 'APPROVE', expectedVersion: current.version, reviewNote: null },
    );
    await advanceClock(71 * 3600);
    expect((await order(target.document_id)).status).toBe('PENDING_OWNER_ACCEPTANCE');
    await advanceClock(3601);
    const after = await order(target.document_id);
    expect(after.status).toBe('COMPLETED');
    expect(after.ownerAcceptance?.source).toBe('AUTO_CONFIRMED');
  });
});
