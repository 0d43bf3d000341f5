import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let token = '';
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('dispatcher@krov.local')).token;
});
afterAll(() => api.stop());

interface Detail {
  documentId: string;
  version: number;
  status: string;
  progressPercent: number;
  availableActions: string[];
  pendingServiceProviderInvitation: { documentId: string; version: number } | null;
  settlementPreview: {
    allocations: { serviceProvider: { documentId: string }; collaborationRateBps: number }[];
  } | null;
}

const send = (method: string, path: string, body: unknown, key = randomUUID()) =>
  api.call(method, path, { token, body, headers: { 'idempotency-key': key } });

async function detail(orderId: string): Promise<Detail> {
  const reply = await api.call('GET', `/esports/v1/orders/${orderId}`, { token });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as Detail;
}

async function candidates(orderId: string): Promise<string[]> {
  const reply = await api.call('GET', `/esports/v1/orders/${orderId}/service-provider-candidates`, {
    token,
  });
  expect(reply.status).toBe(200);
  return (at(reply.json, 'data') as { serviceProvider: { documentId: string } }[]).map(
    (c) => c.serviceProvider.documentId,
  );
}

/** Orders in a status whose team is one active lead and that never had an invitation. */
async function singleProviderOrders(status: string): Promise<string[]> {
  const rows = await api.readStore<{ document_id: string }>(
    `SELECT o.document_id FROM orders o WHERE o.status = ?
       AND (SELECT COUNT(*) FROM order_participants p WHERE p.order_id = o.id) = 1
       AND NOT EXISTS (SELECT 1 FROM order_invitations i WHERE i.order_id = o.id)
     ORDER BY o.id`,
    status,
  );
  return rows.map((r) => r.document_id);
}

const hook = (orderId: string, name: string, body: unknown) =>
  api.call('POST', `/dev/v1/orders/${orderId}/${name}`, { body });

/** Reassignment shares: the current lead keeps `leadBps`, the target takes the rest. */
function reassignBody(order: Detail, target: string, leadBps: number, extra = {}) {
  const lead = order.settlementPreview!.allocations[0]!.serviceProvider.documentId;
  return {
    newServiceProviderId: target,
    collaborationShares: [
      { serviceProviderId: lead, rateBps: leadBps, afterSaleCountEnabled: true },
      { serviceProviderId: target, rateBps: 10000 - leadBps, afterSaleCountEnabled: false },
    ],
    reason: '原打手临时有事，改派',
    ownerReassignmentRequestId: null,
    newDeadlineAt: null,
    expectedVersion: order.version,
    ...extra,
  };
}

async function invitations(orderId: string) {
  return api.readStore<{ invitation_type: string; status: string }>(
    `SELECT i.invitation_type, i.status FROM order_invitations i JOIN orders o ON o.id = i.order_id
     WHERE o.document_id = ? ORDER BY i.id`,
    orderId,
  );
}

async function team(orderId: string) {
  return api.readStore<{ document_id: string; status: string; is_lead: number; rate: number }>(
    `SELECT sp.document_id, p.status, p.is_lead, p.collaboration_rate_bps AS rate
     FROM order_participants p JOIN service_providers sp ON sp.id = p.provider_id
     JOIN orders o ON o.id = p.order_id WHERE o.document_id = ? ORDER BY p.id`,
    orderId,
  );
}

describe('invitation lifecycle', () => {
  it('a reassignment takes effect only when the invited provider accepts', async () => {
    const [orderId] = await singleProviderOrders('IN_PROGRESS');
    const before = await detail(orderId!);
    const lead = before.settlementPreview!.allocations[0]!.serviceProvider.documentId;
    const [target] = await candidates(orderId!);
    const reply = await send(
      'POST',
      `/esports/v1/orders/${orderId}/reassign`,
      reassignBody(before, target!, 0),
    );
    expect(reply.status).toBe(200);
    const invited = await detail(orderId!);
    expect(invited.version).toBe(before.version + 1);
    expect(invited.pendingServiceProviderInvitation).not.toBeNull();
    expect(invited.availableActions).toContain('CANCEL_SERVICE_PROVIDER_INVITATION');
    expect(invited.availableActions).not.toContain('UPDATE_COLLABORATION_SHARES');
    // Nothing changes on the team yet.
    expect((await team(orderId!)).map((p) => p.document_id)).toEqual([lead]);

    expect((await hook(orderId!, 'invitation-answer', { accept: true })).status).toBe(200);
    expect(await team(orderId!)).toEqual([
      { document_id: lead, status: 'REPLACED', is_lead: 0, rate: 0 },
      { document_id: target, status: 'ACTIVE', is_lead: 1, rate: 10000 },
    ]);
    const [order] = await api.readStore<{ provider: string; changed: number }>(
      `SELECT sp.document_id AS provider, f.provider_changed AS changed FROM orders o
       JOIN service_providers sp ON sp.id = o.service_provider_id
       JOIN order_facts f ON f.order_id = o.id WHERE o.document_id = ?`,
      orderId!,
    );
    expect(order).toEqual({ provider: target, changed: 1 });
    expect(await invitations(orderId!)).toEqual([
      { invitation_type: 'REASSIGN', status: 'ACCEPTED' },
    ]);
  });

  it('a declined collaborator invitation leaves the team as it was', async () => {
    const [orderId] = await singleProviderOrders('WAITING_START');
    const before = await detail(orderId!);
    const lead = before.settlementPreview!.allocations[0]!.serviceProvider.documentId;
    const [target] = await candidates(orderId!);
    const reply = await send('POST', `/esports/v1/orders/${orderId}/service-providers`, {
      serviceProviderId: target,
      collaborationShares: [
        { serviceProviderId: lead, rateBps: 7000, afterSaleCountEnabled: true },
        { serviceProviderId: target, rateBps: 3000, afterSaleCountEnabled: false },
      ],
      reason: '老板要求双人协作',
      expectedVersion: before.version,
    });
    expect(reply.status).toBe(200);
    expect((await hook(orderId!, 'invitation-answer', { accept: false })).status).toBe(200);
    expect(await team(orderId!)).toEqual([
      { document_id: lead, status: 'ACTIVE', is_lead: 1, rate: 10000 },
    ]);
    expect(await invitations(orderId!)).toEqual([
      { invitation_type: 'ADD_SERVICE_PROVIDER', status: 'REJECTED' },
    ]);
    // A provider who declined is no candidate of this order any more.
    expect(await candidates(orderId!)).not.toContain(target);
  });

  it('cancelling checks the invitation version; a first dispatch returns to the queue', async () => {
    const [orderId] = await api
      .readStore<{ document_id: string }>(
        `SELECT document_id FROM orders WHERE status = 'PENDING_ASSIGNMENT' ORDER BY id`,
      )
      .then((rows) => rows.map((r) => r.document_id));
    const before = await detail(orderId!);
    const [target] = await candidates(orderId!);
    const assigned = await send('POST', `/esports/v1/orders/${orderId}/assign`, {
      serviceProviderId: target,
      reason: '按老板要求首次派单',
      linkedServiceProviderChangeRequestId: null,
      expectedVersion: before.version,
    });
    expect(assigned.status).toBe(200);
    const invited = await detail(orderId!);
    expect(invited.status).toBe('PENDING_SERVICE_PROVIDER_ACCEPTANCE');
    const invitation = invited.pendingServiceProviderInvitation!;
    const cancel = (expectedVersion: number) =>
      send(
        'POST',
        `/esports/v1/orders/${orderId}/service-provider-invitations/${invitation.documentId}/cancel`,
        { reason: '老板改变主意，撤回邀请', expectedVersion },
      );
    const stale = await cancel(invitation.version + 1);
    expect(stale.status).toBe(409);
    expect(at(stale.json, 'error.code')).toBe('SERVICE_PROVIDER_INVITATION_VERSION_CONFLICT');
    expect((await cancel(invitation.version)).status).toBe(200);
    expect(await invitations(orderId!)).toEqual([
      { invitation_type: 'ASSIGN', status: 'CANCELLED' },
    ]);
    expect((await detail(orderId!)).status).toBe('PENDING_ASSIGNMENT');
  });

  it('an accepted first dispatch starts the order with the provider at the whole share', async () => {
    const [, orderId] = await api
      .readStore<{ document_id: string }>(
        `SELECT document_id FROM orders WHERE status = 'PENDING_ASSIGNMENT' ORDER BY id`,
      )
      .then((rows) => rows.map((r) => r.document_id));
    const before = await detail(orderId!);
    const [target] = await candidates(orderId!);
    const assigned = await send('POST', `/esports/v1/orders/${orderId}/assign`, {
      serviceProviderId: target,
      reason: '按老板要求首次派单',
      linkedServiceProviderChangeRequestId: null,
      expectedVersion: before.version,
    });
    expect(assigned.status).toBe(200);
    expect((await hook(orderId!, 'invitation-answer', { accept: true })).status).toBe(200);
    expect((await detail(orderId!)).status).toBe('WAITING_START');
    // The dispatching admin holds the order's dispatch duty.
    expect(
      await api.readStore<{ duty: string; email: string }>(
        `SELECT d.duty, u.email FROM order_admin_duties d JOIN admin_users u ON u.id = d.admin_user_id
         JOIN orders o ON o.id = d.order_id WHERE o.document_id = ?`,
        orderId!,
      ),
    ).toEqual([{ duty: 'DISPATCH', email: 'dispatcher@krov.local' }]);
    expect(await team(orderId!)).toEqual([
      { document_id: target, status: 'ACTIVE', is_lead: 1, rate: 10000 },
    ]);
  });
});

describe('refusals', () => {
  it('refuses incomplete shares, edits while invited, stale versions and other actions', async () => {
    const orders = await singleProviderOrders('IN_PROGRESS');
    const orderId = orders[orders.length - 1]!;
    const before = await detail(orderId);
    const [target] = await candidates(orderId);
    const reassign = (body: object) => send('POST', `/esports/v1/orders/${orderId}/reassign`, body);

    const sumShort = reassignBody(before, target!, 1);
    sumShort.collaborationShares[1]!.rateBps = 9998;
    const short = await reassign(sumShort);
    expect(short.status).toBe(422);
    expect(at(short.json, 'error.code')).toBe('COLLABORATION_SHARES_SUM_INVALID');
    const staleVersion = await reassign(
      reassignBody(before, target!, 0, { expectedVersion: before.version - 1 }),
    );
    expect(staleVersion.status).toBe(409);
    expect(at(staleVersion.json, 'error.code')).toBe('ORDER_VERSION_CONFLICT');
    const assign = await send('POST', `/esports/v1/orders/${orderId}/assign`, {
      serviceProviderId: target,
      reason: '试图首次派单',
      linkedServiceProviderChangeRequestId: null,
      expectedVersion: before.version,
    });
    expect(assign.status).toBe(422);
    expect(at(assign.json, 'error.code')).toBe('ORDER_ACTION_NOT_ALLOWED');

    // A replayed key makes one invitation.
    const key = randomUUID();
    const body = reassignBody(before, target!, 0);
    const first = await send('POST', `/esports/v1/orders/${orderId}/reassign`, body, key);
    const replay = await send('POST', `/esports/v1/orders/${orderId}/reassign`, body, key);
    expect(first.status).toBe(200);
    expect(replay.status).toBe(200);
    expect(replay.json).toEqual(first.json);
    expect(await invitations(orderId)).toEqual([
      { invitation_type: 'REASSIGN', status: 'PENDING' },
    ]);

    const invited = await detail(orderId);
    const shares = await send('PUT', `/esports/v1/orders/${orderId}/collaboration-shares`, {
      collaborationShares: [
        {
          serviceProviderId: invited.settlementPreview!.allocations[0]!.serviceProvider.documentId,
          rateBps: 10000,
          afterSaleCountEnabled: true,
        },
      ],
      reason: '调整分成比例',
      expectedVersion: invited.version,
    });
    expect(shares.status).toBe(422);
    expect(at(shares.json, 'error.code')).toBe('ORDER_ACTION_NOT_ALLOWED');
  });
});

// Last: the clock moves a day on, past every session's token.
describe('expiry', () => {
  it('an unanswered invitation expires as the clock passes its end', async () => {
    const [orderId] = await singleProviderOrders('WAITING_START');
    const before = await detail(orderId!);
    const [target] = await candidates(orderId!);
    expect(
      (
        await send(
          'POST',
          `/esports/v1/orders/${orderId}/reassign`,
          reassignBody(before, target!, 0),
        )
      ).status,
    ).toBe(200);
    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 25 * 3600 } });
    token = (await api.login('dispatcher@krov.local')).token;
    expect(await invitations(orderId!)).toEqual([
      { invitation_type: 'REASSIGN', status: 'EXPIRED' },
    ]);
    const after = await detail(orderId!);
    expect(after.pendingServiceProviderInvitation).toBeNull();
    expect(after.availableActions).toContain('REASSIGN');
  });
});
