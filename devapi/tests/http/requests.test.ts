import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, DEMO_PASSWORD, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let token = '';
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('dispatcher@krov.local')).token;
});
afterAll(() => api.stop());

const send = (method: string, path: string, body: unknown, who = token) =>
  api.call(method, path, { token: who, body, headers: { 'idempotency-key': randomUUID() } });
const get = async (path: string) => {
  const reply = await api.call('GET', path, { token });
  expect(reply.status).toBe(200);
  return reply.json;
};
const hook = (path: string, body: unknown = {}) => api.call('POST', `/dev/v1${path}`, { body });

interface Change {
  documentId: string;
  requestNo: string;
  version: number;
  status: string;
  orderId: string;
  forcedAt: string | null;
  proposedServiceProvider: { documentId: string };
}

async function orderVersion(orderId: string): Promise<number> {
  return at(await get(`/esports/v1/orders/${orderId}`), 'data.version') as number;
}

describe('designated-provider change requests', () => {
  it('a created request waits for the owner; an approved one is linked on first dispatch', async () => {
    const [order] = await api.readStore<{ document_id: string; designated: string }>(
      `SELECT o.document_id, sp.document_id AS designated FROM orders o
       JOIN order_facts f ON f.order_id = o.id
       JOIN service_providers sp ON sp.id = f.designated_provider_id
       WHERE o.status = 'PENDING_ASSIGNMENT' ORDER BY o.id DESC LIMIT 1`,
    );
    const orderId = order!.document_id;
    const candidates = at(
      await get(`/esports/v1/orders/${orderId}/service-provider-candidates`),
      'data',
    ) as { serviceProvider: { documentId: string } }[];
    const proposed = candidates
      .map((c) => c.serviceProvider.documentId)
      .find((id) => id !== order!.designated)!;
    const create = (body: object) =>
      send('POST', `/esports/v1/orders/${orderId}/service-provider-change-requests`, {
        proposedServiceProviderId: proposed,
        reason: '指定打手本周请假',
        proposedDeadlineAt: null,
        ...body,
      });
    const stale = await create({ expectedVersion: (await orderVersion(orderId)) + 1 });
    expect(stale.status).toBe(409);
    const short = await create({ expectedVersion: await orderVersion(orderId), reason: '请假' });
    expect(short.status).toBe(400);
    const readVersion = await orderVersion(orderId);
    const created = await create({ expectedVersion: readVersion });
    expect(created.status).toBe(200);
    // Creating moves the order on: a second create from the same reading is a conflict.
    expect(await orderVersion(orderId)).toBe(readVersion + 1);
    const again = await create({ expectedVersion: readVersion });
    expect(again.status).toBe(409);
    expect(at(again.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    const request = at(created.json, 'data') as Change;
    expect(request.status).toBe('PENDING_OWNER');
    expect(request.requestNo).toMatch(/^SC\d+/);

    expect(
      (
        await hook(`/service-provider-change-requests/${request.documentId}/owner-response`, {
          decision: 'APPROVE',
        })
      ).status,
    ).toBe(200);
    const assigned = await send('POST', `/esports/v1/orders/${orderId}/assign`, {
      serviceProviderId: proposed,
      reason: '老板已同意更换打手',
      linkedServiceProviderChangeRequestId: request.documentId,
      expectedVersion: await orderVersion(orderId),
    });
    expect(assigned.status).toBe(200);
    const [link] = await api.readStore<{ request: string }>(
      `SELECT r.document_id AS request FROM order_assignments a
       JOIN provider_change_requests r ON r.id = a.linked_change_request_id
       JOIN orders o ON o.id = a.order_id WHERE o.document_id = ? AND a.action = 'ASSIGN'`,
      orderId,
    );
    expect(link).toEqual({ request: request.documentId });
  });

  it('an expired approval without force is refused as the link; forcing an expired request approves it', async () => {
    const list = at(
      await get('/esports/v1/service-provider-change-requests?pageSize=50'),
      'data',
    ) as Change[];
    const lapsed = list.find(
      (r) =>
        r.status === 'APPROVED' &&
        !r.forcedAt &&
        Date.parse(String(at(r, 'expiresAt'))) < Date.now(),
    )!;
    const refused = await send('POST', `/esports/v1/orders/${lapsed.orderId}/assign`, {
      serviceProviderId: lapsed.proposedServiceProvider.documentId,
      reason: '按已批准申请派单',
      linkedServiceProviderChangeRequestId: lapsed.documentId,
      expectedVersion: await orderVersion(lapsed.orderId),
    });
    expect(refused.status).toBe(422);
    expect(at(refused.json, 'error.code')).toBe('SERVICE_PROVIDER_CHANGE_REQUEST_NOT_USABLE');

    const expired = list.find((r) => r.status === 'EXPIRED')!;
    const force = (expectedVersion: number) =>
      send('POST', `/esports/v1/service-provider-change-requests/${expired.documentId}/force`, {
        expectedVersion,
        decision: 'APPROVE',
        reason: '老板电话确认同意更换',
      });
    expect((await force(expired.version + 1)).status).toBe(409);
    const forced = await force(expired.version);
    expect(forced.status).toBe(200);
    expect(at(forced.json, 'data.status')).toBe('APPROVED');
    expect(at(forced.json, 'data.forcedAt')).not.toBeNull();
    expect((await force(expired.version + 1)).status).toBe(422);
  });
});

describe('owner reassignment requests', () => {
  it('an operator decides a pending request once', async () => {
    const list = at(
      await get('/esports/v1/owner-reassignment-requests?status=PENDING'),
      'data',
    ) as { documentId: string; version: number }[];
    const [request] = list;
    const decide = (expectedVersion: number) =>
      send('POST', `/esports/v1/owner-reassignment-requests/${request!.documentId}/decision`, {
        expectedVersion,
        decision: 'APPROVE',
        reason: '核实打手长时间未上线',
      });
    const approved = await decide(request!.version);
    expect(approved.status).toBe(200);
    expect(at(approved.json, 'data.status')).toBe('APPROVED');
    expect((await decide(request!.version)).status).toBe(409);
    expect((await decide(request!.version + 1)).status).toBe(422);
  });
});

describe('collaboration requests', () => {
  interface Collaboration {
    documentId: string;
    version: number;
    status: string;
    requestType: string;
    order: { documentId: string };
    attachments?: { documentId: string }[];
  }
  const review = async () =>
    at(
      await get('/esports/v1/service-provider-collaboration-requests?status=PENDING_ADMIN_REVIEW'),
      'data',
    ) as Collaboration[];

  it('approving an added collaborator applies the shares; a rejection needs its reason', async () => {
    const added = (await review()).find((r) => r.requestType === 'ADD_COLLABORATOR')!;
    const before = await orderVersion(added.order.documentId);
    const decide = (body: object) =>
      send(
        'POST',
        `/esports/v1/service-provider-collaboration-requests/${added.documentId}/decision`,
        {
          expectedVersion: added.version,
          ...body,
        },
      );
    expect((await decide({ decision: 'REJECT' })).status).toBe(400);
    const applied = await decide({ decision: 'APPROVE' });
    expect(applied.status).toBe(200);
    expect(at(applied.json, 'data.status')).toBe('APPLIED');
    expect(at(applied.json, 'data.resolutionSource')).toBe('ADMIN');
    expect(await orderVersion(added.order.documentId)).toBe(before + 1);
    const [team] = await api.readStore<{ active: number; sum: number }>(
      `SELECT COUNT(*) AS active, SUM(collaboration_rate_bps) AS sum FROM order_participants p
       JOIN orders o ON o.id = p.order_id WHERE o.document_id = ? AND p.status = 'ACTIVE'`,
      added.order.documentId,
    );
    expect(team!.sum).toBe(10000);
    // The team change is in the dispatch history, and the approver now holds the order's
    // dispatch and shares duties (so may not arbitrate it).
    const [history] = await api.readStore<{ action: string }>(
      `SELECT a.action FROM order_assignments a JOIN orders o ON o.id = a.order_id
       WHERE o.document_id = ? ORDER BY a.sequence DESC LIMIT 1`,
      added.order.documentId,
    );
    expect(history?.action).toBe('ADD_SERVICE_PROVIDER');
    const duties = await api.readStore<{ duty: string }>(
      `SELECT d.duty FROM order_admin_duties d JOIN orders o ON o.id = d.order_id
       JOIN admin_users u ON u.id = d.admin_user_id
       WHERE o.document_id = ? AND u.email = 'dispatcher@krov.local' ORDER BY d.duty`,
      added.order.documentId,
    );
    expect(duties.map((d) => d.duty)).toEqual(['DISPATCH', 'SHARES']);
    // A second decision finds the request already decided.
    expect((await decide({ decision: 'APPROVE' })).status).toBe(409);
  });

  it('the invitee answers first; unanswered requests time out by the system', async () => {
    const [order] = await api.readStore<{ document_id: string }>(
      `SELECT document_id FROM orders WHERE status = 'IN_PROGRESS' ORDER BY id LIMIT 1`,
    );
    const created = await hook(`/orders/${order!.document_id}/collaboration-requests`, {
      requestType: 'ADJUST_SHARES',
      reason: '重新分配比例',
    });
    expect(created.status).toBe(200);
    expect(at(created.json, 'data.status')).toBe('PENDING_ADMIN_REVIEW');
    await hook('/clock/advance', { seconds: 49 * 3600 });
    token = (await api.login('dispatcher@krov.local')).token;
    const timedOut = at(
      await get(
        `/esports/v1/service-provider-collaboration-requests/${String(at(created.json, 'data.documentId'))}`,
      ),
      'data',
    );
    expect(at(timedOut, 'status')).toBe('TIMED_OUT');
    expect(at(timedOut, 'resolutionSource')).toBe('SYSTEM');
  });

  it('reviewers open the request attachments; other order files still need the sensitive right', async () => {
    await hook('/admins', {
      email: 'reviewer@krov.local',
      password: DEMO_PASSWORD,
      permissionCodes: ['assignment.manage', 'order.read'],
    });
    const reviewer = (await api.login('reviewer@krov.local')).token;
    const withFile = (
      await Promise.all(
        (
          at(
            await get('/esports/v1/service-provider-collaboration-requests?pageSize=50'),
            'data',
          ) as Collaboration[]
        ).map(async (r) =>
          at(
            await get(`/esports/v1/service-provider-collaboration-requests/${r.documentId}`),
            'data',
          ),
        ),
      )
    ).find((r) => ((at(r, 'attachments') as unknown[]) ?? []).length > 0) as Collaboration;
    const attachment = withFile.attachments![0]!.documentId;
    const open = (fileId: string) =>
      api.call('GET', `/esports/v1/files/${fileId}/access-url`, { token: reviewer });
    expect((await open(attachment)).status).toBe(200);
    const [other] = await api.readStore<{ document_id: string }>(
      `SELECT document_id FROM business_files WHERE purpose <> 'COLLABORATION_ATTACHMENT'
       AND order_id IS NOT NULL LIMIT 1`,
    );
    expect((await open(other!.document_id)).status).toBe(403);
  });
});
