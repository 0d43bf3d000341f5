import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
const tokens: Record<string, string> = {};
const ids: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'support', 'finance', 'finance2']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
    const me = await api.call('GET', '/admin/users/me', { token: tokens[who] });
    ids[who] = String(at(me.json, 'data.id'));
  }
});
afterAll(() => api.stop());

interface Case {
  documentId: string;
  caseNo: string;
  orderNo: string;
  status: string;
  version: number;
  records: { recordType: string; attachments: unknown[] }[];
  refundPlans: { planHash: string; status: string; refundAmountMinor: string }[];
}

const post = (caseId: string, action: string, body: unknown, who: string) =>
  api.call('POST', `/esports/v1/after-sales/${caseId}/${action}`, { token: tokens[who], body });

async function read(caseId: string): Promise<Case> {
  const reply = await api.call('GET', `/esports/v1/after-sales/${caseId}`, {
    token: tokens.support,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as Case;
}

async function list(query = '') {
  const reply = await api.call('GET', `/esports/v1/after-sales?pageSize=50${query}`, {
    token: tokens.support,
  });
  expect(reply.status).toBe(200);
  return { rows: at(reply.json, 'data') as Case[], total: at(reply.json, 'meta.total') as number };
}

const codeOf = (reply: { status: number; json: unknown }) => [
  reply.status,
  at(reply.json, 'error.code'),
];

describe('after-sales cases', () => {
  it('lists the demo cases in every status, filtered by status and keyword', async () => {
    const { rows, total } = await list();
    expect(new Set(rows.map((r) => r.status)).size).toBe(11);
    expect(total).toBe(rows.length);
    const submitted = await list('&status=SUBMITTED');
    expect(submitted.rows.every((r) => r.status === 'SUBMITTED')).toBe(true);
    const one = rows[0]!;
    const byKeyword = await list(`&keyword=${one.caseNo.toLowerCase()}`);
    expect(byKeyword.rows.map((r) => r.caseNo)).toEqual([one.caseNo]);
    const todos = await api.call('GET', '/esports/v1/dashboard/todos', { token: tokens.support });
    expect(at(todos.json, 'data.todos.activeAfterSales')).toBe(
      rows.filter((r) => !['RESOLVED', 'REJECTED', 'CLOSED'].includes(r.status)).length,
    );
  });

  it('accepts, records, previews, decides a high partial refund and books it on second approval', async () => {
    // A completed order that two providers served.
    const [order] = await api.readStore<{ document_id: string; id: number; paid_minor: number }>(
      `SELECT o.document_id, o.id, o.paid_minor FROM orders o WHERE o.status = 'COMPLETED'
         AND (SELECT COUNT(*) FROM order_participants p WHERE p.order_id = o.id) >= 2
         AND NOT EXISTS (SELECT 1 FROM after_sale_cases c WHERE c.order_id = o.id)
       ORDER BY o.id LIMIT 1`,
    );
    const opened = await api.call('POST', `/dev/v1/orders/${order!.document_id}/after-sales`, {
      body: { issueType: 'DELIVERY_MISMATCH', description: '段位没有达到约定目标' },
    });
    expect(opened.status).toBe(200);
    let c = at(opened.json, 'data') as Case;
    expect(c.status).toBe('SUBMITTED');
    const caseId = c.documentId;

    const accept = (assignedAdminId: string, expectedVersion: number) =>
      post(
        caseId,
        'accept',
        { assignedAdminId, note: '已受理', noteVisibility: 'ALL_PARTIES', expectedVersion },
        'support',
      );
    expect(codeOf(await accept(ids.admin!, c.version))).toEqual([
      422,
      'AFTER_SALE_ASSIGNEE_INVALID',
    ]);
    expect(codeOf(await accept(ids.support!, c.version + 1))).toEqual([
      409,
      'AFTER_SALE_VERSION_CONFLICT',
    ]);
    expect((await accept(ids.support!, c.version)).status).toBe(200);
    c = await read(caseId);
    expect(c.status).toBe('ACCEPTED');
    expect(codeOf(await accept(ids.support!, c.version))).toEqual([
      409,
      'AFTER_SALE_STATE_CONFLICT',
    ]);

    const [foreign] = await api.readStore<{ document_id: string }>(
      'SELECT document_id FROM business_files WHERE order_id <> ? LIMIT 1',
      order!.id,
    );
    const [own] = await api.readStore<{ document_id: string }>(
      'SELECT document_id FROM business_files WHERE order_id = ? LIMIT 1',
      order!.id,
    );
    const record = (fileId: string) =>
      post(
        caseId,
        'records',
        {
          recordType: 'REQUEST_SERVICE_PROVIDER_EVIDENCE',
          visibility: 'SERVICE_PROVIDER_ADMIN',
          content: '请打手补充对局录屏',
          attachmentFileIds: [fileId],
          nextStatus: 'INVESTIGATING',
          expectedVersion: c.version,
        },
        'support',
      );
    expect(codeOf(await record(foreign!.document_id))).toEqual([
      422,
      'AFTER_SALE_ATTACHMENT_INVALID',
    ]);
    expect((await record(own!.document_id)).status).toBe(200);
    c = await read(caseId);
    expect(c.status).toBe('INVESTIGATING');
    expect(c.records.at(-1)!.attachments).toHaveLength(1);

    const served = await api.readStore<{ business_no: string }>(
      `SELECT DISTINCT sp.business_no FROM order_participants p
       JOIN service_providers sp ON sp.id = p.provider_id WHERE p.order_id = ? ORDER BY sp.business_no`,
      order!.id,
    );
    const rates = served.map((p, i) => ({
      serviceProviderNo: p.business_no,
      rateBps: i === 0 ? 10000 : 5000,
    }));
    const params = {
      resolutionType: 'PARTIAL_REFUND',
      approvedRefundAmountMinor: '15000',
      postRefundAction: 'SETTLE_REMAINING',
      serviceProviderRefundRates: rates,
      expectedVersion: c.version,
    };
    expect(
      codeOf(
        await post(
          caseId,
          'refund-preview',
          { ...params, serviceProviderRefundRates: rates.slice(0, 1) },
          'support',
        ),
      ),
    ).toEqual([422, 'AFTER_SALE_REFUND_RATES_INCOMPLETE']);
    const preview = await post(caseId, 'refund-preview', params, 'support');
    expect(preview.status).toBe(200);
    const planHash = at(preview.json, 'data.planHash') as string;
    expect(at(preview.json, 'data.refundAmountMinor')).toBe('15000');
    const before = Number(at(preview.json, 'data.settlementPoolBeforeMinor'));
    expect(Number(at(preview.json, 'data.settlementPoolAfterMinor'))).toBeLessThan(before);
    // The preview changes nothing.
    expect((await read(caseId)).version).toBe(c.version);

    const decision = (hash: string, who: string) =>
      post(
        caseId,
        'decision',
        {
          ...params,
          liability: 'SERVICE_PROVIDER',
          resolutionNote: '打手未达成约定段位',
          previewPlanHash: hash,
        },
        who,
      );
    expect((await decision(planHash, 'support')).status).toBe(403);
    expect(codeOf(await decision('0'.repeat(64), 'admin'))).toEqual([
      422,
      'AFTER_SALE_PLAN_HASH_MISMATCH',
    ]);
    expect((await decision(planHash, 'admin')).status).toBe(200);
    c = await read(caseId);
    expect(c.status).toBe('AWAITING_SECOND_APPROVAL');
    expect(c.refundPlans[0]).toMatchObject({ planHash, status: 'PENDING_APPROVAL' });

    const approval = (who: string, hash: string) =>
      post(
        caseId,
        'financial-approval',
        { decision: 'APPROVE', planHash: hash, reason: '核对无误', expectedVersion: c.version },
        who,
      );
    expect(codeOf(await approval('admin', planHash))).toEqual([403, 'ADMIN_DUTY_CONFLICT']);
    expect(codeOf(await approval('finance2', 'abc'))).toEqual([
      422,
      'AFTER_SALE_PLAN_HASH_MISMATCH',
    ]);
    expect((await approval('finance2', planHash)).status).toBe(200);
    c = await read(caseId);
    expect(c.status).toBe('RESOLVED');
    expect(c.refundPlans[0]!.status).toBe('BOOKED');
    const [after] = await api.readStore<{ status: string; refunded_minor: number }>(
      'SELECT status, refunded_minor FROM orders WHERE id = ?',
      order!.id,
    );
    expect(after).toEqual({ status: 'PARTIALLY_REFUNDED', refunded_minor: 15000 });
    const detail = await api.call('GET', `/esports/v1/orders/${order!.document_id}`, {
      token: tokens.admin,
    });
    expect(at(detail.json, 'data.afterSaleSummary')).toMatchObject({
      status: 'RESOLVED',
      caseNo: c.caseNo,
      resolutionType: 'PARTIAL_REFUND',
    });
  });

  it('a rejected complaint returns the order to where it was before the case', async () => {
    const { rows } = await list('&status=INVESTIGATING');
    const investigating = await read(rows[0]!.documentId);
    const rejected = await post(
      investigating.documentId,
      'decision',
      {
        resolutionType: 'REJECT_APPEAL',
        liability: 'OWNER',
        resolutionNote: '录屏显示目标已达成',
        expectedVersion: investigating.version,
      },
      'support',
    );
    expect(rejected.status).toBe(200);
    expect((await read(investigating.documentId)).status).toBe('REJECTED');
    const [order] = await api.readStore<{ status: string }>(
      'SELECT status FROM orders WHERE order_no = ?',
      investigating.orderNo,
    );
    expect(order!.status).toBe('COMPLETED');
  });
});
