// The payment center over HTTP: the withdrawal machine, transfers with their thresholds,
// payment passwords and replays, commission plans and bindings, and the ledger behind them.
import { randomUUID } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleCall } from './lib/consoleSeal';
import { at, startDevapi, type Devapi } from './lib/devapi';
import { sealRequest as sealAt, type Bootstrap } from './lib/seal';

let api: Devapi;
const tokens: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'finance', 'finance2', 'auditor']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
  // Small thresholds: automatic below ¥100.00, a second review from ¥1,000.00.
  await configure({
    withdrawalAutoApprovalThresholdMinor: '10000',
    dualApprovalThresholdMinor: '100000',
    minimumWithdrawalMinor: '100',
    withdrawalFeeRateBps: 100,
  });
});
afterAll(() => api.stop());

const BASE = '/admin/payment-center/v1';

async function configure(changes: Record<string, unknown>) {
  const path = '/admin/configuration-center/v1/domains/PAYMENT_SETTLEMENT';
  const version = at(
    (await sealed('admin', 'GET', path, 'configuration_admin_get_domain')).json,
    'data.version',
  );
  const saved = await sealed('admin', 'PATCH', path, 'configuration_admin_patch_domain', {
    expectedVersion: version,
    reason: '测试调整审批阈值',
    changes,
  });
  expect(saved.status, JSON.stringify(saved.json)).toBe(200);
}

// The payment center's writes travel sealed, as the console sends them.
const sealed = (
  who: string,
  method: string,
  path: string,
  operationId: string,
  body?: unknown,
  key: string = randomUUID(),
) => consoleCall(api, tokens[who] ?? '', method, path, operationId, body, key);

const OPERATIONS: [RegExp, string, string][] = [
  [/\/withdrawals\/[^/]+\/approve$/, 'POST', 'payment_admin_post_withdrawal_approve'],
  [/\/withdrawals\/[^/]+\/second-approve$/, 'POST', 'payment_admin_post_withdrawal_second_approve'],
  [/\/withdrawals\/[^/]+\/reject$/, 'POST', 'payment_admin_post_withdrawal_reject'],
  [/\/fund-transfers$/, 'POST', 'payment_admin_post_fund_transfer'],
  [
    /\/fund-transfers\/[^/]+\/second-approve$/,
    'POST',
    'payment_admin_post_fund_transfer_second_approve',
  ],
  [/\/fund-transfers\/[^/]+\/reject$/, 'POST', 'payment_admin_post_fund_transfer_reject'],
  [/\/me\/payment-password$/, 'PUT', 'payment_admin_put_me_payment_password'],
  [/\/commission-rate-plans$/, 'POST', 'payment_admin_post_commission_rate_plan'],
  [/\/commission-rate-plans\/[^/]+$/, 'PATCH', 'payment_admin_patch_commission_rate_plan'],
  [/\/commission-rate-plan$/, 'POST', 'payment_admin_post_service_provider_rate_binding'],
];

const send = (
  who: string,
  method: string,
  path: string,
  body?: unknown,
  key: string = randomUUID(),
) => {
  const found = OPERATIONS.find(([pattern, m]) => m === method && pattern.test(path));
  if (!found) throw new Error(`no operation for ${method} ${path}`);
  return sealed(who, method, path, found[2], body, key);
};
// A sealed write stamped with the server's clock once it has been moved forward.
async function sealedAhead(
  who: string,
  path: string,
  operationId: string,
  body: unknown,
  aheadMs: number,
) {
  const bootstrap = at(
    (await api.call('GET', '/admin/api-encryption/v1/bootstrap')).json,
    'data',
  ) as Bootstrap;
  const authorization = `Bearer ${tokens[who]}`;
  const idempotencyKey = randomUUID();
  const request = await sealAt({
    bootstrap,
    operationId,
    method: 'POST',
    pathAndSearch: path,
    body,
    authorization,
    idempotencyKey,
    timestamp: Date.now() + aheadMs,
  });
  const reply = await fetch(api.origin + path, {
    method: 'POST',
    headers: { ...request.headers, authorization, 'idempotency-key': idempotencyKey },
    body: request.body,
  });
  const text = await reply.text();
  const opened = reply.headers.get('x-kr-crypto-nonce')
    ? await request.open(reply.status, reply.headers, text)
    : text;
  return { status: reply.status, json: JSON.parse(opened) as unknown };
}

const read = (who: string, path: string) => api.call('GET', path, { token: tokens[who] });
const errorOf = (reply: { status: number; json: unknown }) => ({
  status: reply.status,
  code: at(reply.json, 'error.code'),
});

interface Withdrawal {
  documentId: string;
  withdrawalNo: string;
  status: string;
  approvalMode: string;
  approvalStage: string | null;
  version: number;
  feeAmountMinor: string;
  netAmountMinor: string;
  firstApprovedByNameSnapshot: string | null;
  secondApprovedByNameSnapshot: string | null;
  availableActions: string[];
}

async function requestWithdrawal(businessNo: string, amountMinor: string): Promise<Withdrawal> {
  const reply = await api.call('POST', '/dev/v1/withdrawals', {
    body: { businessNo, amountMinor },
  });
  expect(reply.status, reply.text).toBe(200);
  return at(reply.json, 'data') as Withdrawal;
}

const decide = (who: string, w: Withdrawal, action: string, body: Record<string, unknown> = {}) =>
  send(who, 'POST', `${BASE}/withdrawals/${w.documentId}/${action}`, {
    expectedVersion: w.version,
    ...body,
  });

async function entriesOf(businessNo: string) {
  return api.readStore<{
    entry_type: string;
    available_delta_minor: number;
    frozen_delta_minor: number;
    description: string;
  }>(
    'SELECT entry_type, available_delta_minor, frozen_delta_minor, description FROM wallet_ledger_entries WHERE business_no = ? ORDER BY id',
    businessNo,
  );
}

async function expectBalancesMatchTheLedger() {
  const off = await api.readStore<{ account_no: string }>(`
    SELECT account_no FROM wallet_accounts a WHERE available_minor <>
      (SELECT COALESCE(SUM(available_delta_minor), 0) FROM wallet_ledger_entries WHERE account_id = a.id)
      OR frozen_minor <>
      (SELECT COALESCE(SUM(frozen_delta_minor), 0) FROM wallet_ledger_entries WHERE account_id = a.id)`);
  expect(off).toEqual([]);
}

describe('withdrawals', () => {
  it('approves small ones automatically and holds every amount at once', async () => {
    const auto = await requestWithdrawal('D20001', '9999');
    expect(auto).toMatchObject({
      status: 'PAYOUT_PENDING',
      approvalMode: 'AUTO',
      availableActions: [],
    });
    expect(auto.feeAmountMinor).toBe('99');
    expect(auto.netAmountMinor).toBe('9900');
    const manual = await requestWithdrawal('D20001', '10000');
    expect(manual).toMatchObject({
      status: 'PENDING_APPROVAL',
      approvalMode: 'MANUAL',
      approvalStage: 'PENDING_FIRST',
    });
    expect(
      (await entriesOf(manual.withdrawalNo)).map((e) => [
        e.entry_type,
        e.available_delta_minor,
        e.frozen_delta_minor,
      ]),
    ).toEqual([['WITHDRAWAL_HOLD', -10000, 10000]]);
    // AUTO never takes a decision.
    expect(errorOf(await decide('finance', auto, 'approve'))).toEqual({
      status: 409,
      code: 'WITHDRAWAL_STATE_CONFLICT',
    });
    const low = await api.call('POST', '/dev/v1/withdrawals', {
      body: { businessNo: 'D20001', amountMinor: '99' },
    });
    expect(errorOf(low)).toEqual({ status: 422, code: 'WITHDRAWAL_AMOUNT_TOO_SMALL' });
  });

  it('passes one approval below the dual threshold and pays out', async () => {
    const w = await requestWithdrawal('D20002', '99999');
    expect(errorOf(await decide('finance', { ...w, version: w.version + 1 }, 'approve'))).toEqual({
      status: 409,
      code: 'WITHDRAWAL_STATE_CONFLICT',
    });
    const approved = await decide('finance', w, 'approve', { reviewNote: '   ' });
    expect(approved.status, JSON.stringify(approved.json)).toBe(200);
    expect(at(approved.json, 'data')).toMatchObject({
      status: 'PAYOUT_PENDING',
      approvalStage: null,
      reviewNote: null,
    });
    expect(errorOf(await decide('finance', w, 'approve'))).toEqual({
      status: 409,
      code: 'WITHDRAWAL_STATE_CONFLICT',
    });
    const paid = await api.call('POST', `/dev/v1/withdrawals/${w.withdrawalNo}/payout`, {
      body: { outcome: 'PAID' },
    });
    expect(at(paid.json, 'data.status')).toBe('PAID');
    expect((await entriesOf(w.withdrawalNo)).map((e) => e.entry_type)).toEqual([
      'WITHDRAWAL_HOLD',
      'WITHDRAWAL_DEBIT',
    ]);
  });

  it('needs a second admin from the dual threshold on', async () => {
    const w = await requestWithdrawal('D20003', '100000');
    const first = await decide('admin', w, 'approve', { reviewNote: '已核对' });
    expect(at(first.json, 'data')).toMatchObject({
      status: 'PENDING_APPROVAL',
      approvalStage: 'PENDING_SECOND',
      firstApprovedByNameSnapshot: '岚 澈',
      availableActions: ['SECOND_APPROVE', 'REJECT'],
    });
    const pending = at(first.json, 'data') as Withdrawal;
    expect(errorOf(await decide('admin', pending, 'second-approve'))).toEqual({
      status: 403,
      code: 'ADMIN_DUTY_CONFLICT',
    });
    // Without financial.dual-approve the second review is not open at all.
    expect((await decide('finance', pending, 'second-approve')).status).toBe(403);
    const second = await decide('finance2', pending, 'second-approve');
    expect(at(second.json, 'data')).toMatchObject({
      status: 'PAYOUT_PENDING',
      firstApprovedByNameSnapshot: '岚 澈',
      secondApprovedByNameSnapshot: '许 复核',
      reviewNote: '已核对',
    });
    const stored = await api.readStore<{ status: string }>(
      'SELECT status FROM withdrawals WHERE document_id = ?',
      w.documentId,
    );
    expect(stored).toEqual([{ status: 'PAYOUT_PENDING' }]);
  });

  it('rejects in either stage with a reason, and a failed payout gives the money back', async () => {
    const a = await requestWithdrawal('D20004', '20000');
    expect(errorOf(await decide('finance', a, 'reject', { reason: 'abcd ' }))).toMatchObject({
      status: 400,
    });
    const rejected = await decide('finance', a, 'reject', { reason: '收款账户实名不一致' });
    expect(at(rejected.json, 'data')).toMatchObject({
      status: 'REJECTED',
      reviewNote: '收款账户实名不一致',
    });
    expect((await entriesOf(a.withdrawalNo)).map((e) => e.entry_type)).toEqual([
      'WITHDRAWAL_HOLD',
      'WITHDRAWAL_RELEASE',
    ]);

    const b = await requestWithdrawal('D20005', '150000');
    const firstB = at((await decide('finance', b, 'approve')).json, 'data') as Withdrawal;
    expect(
      at(
        (await decide('finance2', firstB, 'reject', { reason: '存在未结售后纠纷' })).json,
        'data.status',
      ),
    ).toBe('REJECTED');

    const c = await requestWithdrawal('V10002', '12000');
    await decide('finance', c, 'approve');
    const failed = await api.call('POST', `/dev/v1/withdrawals/${c.withdrawalNo}/payout`, {
      body: { outcome: 'FAILED', failureCode: 'PAYEE_NOT_EXIST', failureMessage: '收款账户不存在' },
    });
    expect(at(failed.json, 'data')).toMatchObject({
      status: 'FAILED',
      failureCode: 'PAYEE_NOT_EXIST',
    });
    expect((await entriesOf(c.withdrawalNo)).map((e) => e.entry_type)).toEqual([
      'WITHDRAWAL_HOLD',
      'WITHDRAWAL_RELEASE',
    ]);
    await expectBalancesMatchTheLedger();
  });

  it('filters by number, status, account type, mode and requested time', async () => {
    const list = async (query: string) =>
      at(
        (await read('auditor', `${BASE}/withdrawals?pageSize=100&${query}`)).json,
        'data',
      ) as Withdrawal[];
    expect((await list('status=PAID')).every((w) => w.status === 'PAID')).toBe(true);
    expect((await list('approvalMode=AUTO')).every((w) => w.approvalMode === 'AUTO')).toBe(true);
    const owners = await list('ownerType=OWNER');
    expect(owners.length).toBeGreaterThan(0);
    expect(owners.every((w) => (w as unknown as { ownerType: string }).ownerType === 'OWNER')).toBe(
      true,
    );
    expect(await list('from=2000-01-01T00:00:00.000Z&to=2000-01-02T00:00:00.000Z')).toEqual([]);
    expect((await read('auditor', `${BASE}/withdrawals?status=NOPE`)).status).toBe(400);
    expect((await read('auditor', `${BASE}/withdrawals?from=yesterday`)).status).toBe(400);
    expect(await list('withdrawalNo=%25')).toEqual([]);
  });
});

interface Provider {
  documentId: string;
  serviceProviderNo: string;
}

async function providers(): Promise<Record<string, string>> {
  const reply = await read('finance', '/esports/v1/service-providers/options?pageSize=100');
  const out: Record<string, string> = {};
  for (const p of at(reply.json, 'data') as Provider[]) out[p.serviceProviderNo] = p.documentId;
  return out;
}

const setPassword = (
  who: string,
  paymentPassword: string,
  login = 'KrovAdmin2026',
  confirmation = paymentPassword,
) =>
  send(who, 'PUT', `${BASE}/me/payment-password`, {
    currentAdminPassword: login,
    paymentPassword,
    paymentPasswordConfirmation: confirmation,
  });

describe('fund transfers', () => {
  let ids: Record<string, string>;
  beforeAll(async () => {
    ids = await providers();
    for (const who of ['finance', 'finance2', 'admin'])
      expect((await setPassword(who, '246810')).status).toBe(200);
  });
  const transfer = (who: string, body: Record<string, unknown>, key: string = randomUUID()) =>
    send(
      who,
      'POST',
      `${BASE}/fund-transfers`,
      {
        sourceServiceProviderId: ids.D20006,
        destinationType: 'SERVICE_PROVIDER',
        destinationServiceProviderId: ids.D20001,
        reason: '协作订单分成结算',
        paymentPassword: '246810',
        ...body,
      },
      key,
    );

  it('sets the payment password only with the login password, and never stores it plainly', async () => {
    expect(errorOf(await setPassword('finance', '135790', 'wrong-password'))).toEqual({
      status: 422,
      code: 'ADMIN_PASSWORD_INCORRECT',
    });
    expect((await setPassword('finance', '12345a')).status).toBe(400);
    expect((await setPassword('finance', '135790', 'KrovAdmin2026', '135791')).status).toBe(400);
    const status = await read('finance', `${BASE}/me/payment-password`);
    expect(at(status.json, 'data')).toEqual({ configured: true, lockedUntil: null });
    const stored = await api.readStore<{ password_hash: string }>(
      'SELECT password_hash FROM admin_payment_passwords',
    );
    for (const row of stored) expect(row.password_hash).not.toContain('246810');
    const audit = await api.readStore<{ text: string }>(
      "SELECT COALESCE(before_summary, '') || COALESCE(after_summary, '') AS text FROM audit_logs WHERE action LIKE 'PAYMENT_PASSWORD%'",
    );
    expect(audit.length).toBeGreaterThan(0);
    for (const row of audit) expect(row.text).not.toContain('246810');
  });

  it('completes below the threshold and holds from the threshold on', async () => {
    const small = await transfer('finance', { amountMinor: '99999' });
    expect(small.status, JSON.stringify(small.json)).toBe(200);
    expect(at(small.json, 'data')).toMatchObject({
      status: 'COMPLETED',
      dualApprovalThresholdMinorSnapshot: '100000',
    });
    const smallNo = String(at(small.json, 'data.transferNo'));
    const entries = await entriesOf(smallNo);
    expect(entries.map((e) => [e.entry_type, e.available_delta_minor])).toEqual([
      ['FUND_TRANSFER_OUT', -99999],
      ['FUND_TRANSFER_IN', 99999],
    ]);
    for (const e of entries) expect(e.description).toContain('协作订单分成结算');

    const platform = await transfer('finance', {
      amountMinor: '100',
      destinationType: 'PLATFORM',
      destinationServiceProviderId: undefined,
    });
    expect(at(platform.json, 'data')).toMatchObject({ status: 'COMPLETED', destination: null });
    expect(
      (await entriesOf(String(at(platform.json, 'data.transferNo')))).map((e) => e.entry_type),
    ).toEqual(['FUND_TRANSFER_OUT']);

    const large = await transfer('finance', { amountMinor: '100000' });
    const held = at(large.json, 'data') as {
      documentId: string;
      transferNo: string;
      status: string;
      version: number;
      initiatedByAdminId: string;
    };
    expect(held.status).toBe('PENDING_SECOND');
    expect(
      (await entriesOf(held.transferNo)).map((e) => [
        e.entry_type,
        e.available_delta_minor,
        e.frozen_delta_minor,
      ]),
    ).toEqual([['FUND_TRANSFER_HOLD', -100000, 100000]]);
    const review = (who: string, body: Record<string, unknown>) =>
      send(who, 'POST', `${BASE}/fund-transfers/${held.documentId}/second-approve`, {
        expectedVersion: held.version,
        reason: '核对协作分成无误',
        paymentPassword: '246810',
        ...body,
      });
    expect(errorOf(await review('finance2', { expectedVersion: held.version + 1 }))).toEqual({
      status: 409,
      code: 'FUND_TRANSFER_VERSION_CONFLICT',
    });
    const approved = await review('finance2', {});
    expect(at(approved.json, 'data')).toMatchObject({
      status: 'COMPLETED',
      reviewedByAdminName: '许 复核',
      decisionReason: '核对协作分成无误',
    });
    expect((await entriesOf(held.transferNo)).map((e) => e.entry_type)).toEqual([
      'FUND_TRANSFER_HOLD',
      'FUND_TRANSFER_OUT',
      'FUND_TRANSFER_IN',
    ]);
    expect(errorOf(await review('finance2', { expectedVersion: held.version + 1 }))).toEqual({
      status: 409,
      code: 'FUND_TRANSFER_STATE_CONFLICT',
    });
    await expectBalancesMatchTheLedger();
  });

  it('refuses the initiator, a same-party or unaffordable transfer and a short reason', async () => {
    const mine = at((await transfer('admin', { amountMinor: '200000' })).json, 'data') as {
      documentId: string;
      version: number;
    };
    const reject = await send('admin', 'POST', `${BASE}/fund-transfers/${mine.documentId}/reject`, {
      expectedVersion: mine.version,
      reason: '本人不能复核',
    });
    expect(errorOf(reject)).toEqual({ status: 403, code: 'ADMIN_DUTY_CONFLICT' });
    const rejected = await send(
      'finance2',
      'POST',
      `${BASE}/fund-transfers/${mine.documentId}/reject`,
      { expectedVersion: mine.version, reason: '扣款依据不足' },
    );
    expect(at(rejected.json, 'data.status')).toBe('REJECTED');
    expect(
      errorOf(
        await transfer('finance', { amountMinor: '100', destinationServiceProviderId: ids.D20006 }),
      ),
    ).toEqual({ status: 422, code: 'FUND_TRANSFER_SAME_PARTY' });
    expect(errorOf(await transfer('finance', { amountMinor: '99999999999' }))).toEqual({
      status: 422,
      code: 'FUND_TRANSFER_INSUFFICIENT_BALANCE',
    });
    for (const amountMinor of ['0', '-5', '1.5', '1e9', '999999999999999999999']) {
      expect((await transfer('finance', { amountMinor })).status, amountMinor).toBe(400);
    }
    expect((await transfer('finance', { amountMinor: '100', reason: ' abcd ' })).status).toBe(400);
    await expectBalancesMatchTheLedger();
  });

  it('replays a retried key with a retyped password and refuses a key still running', async () => {
    const key = randomUUID();
    const body = { amountMinor: '321', reason: '超时后重试的划转' };
    const first = await transfer('finance', body, key);
    expect(first.status).toBe(200);
    const again = await transfer('finance', { ...body, paymentPassword: '000000' }, key);
    expect(again.status).toBe(200);
    expect(at(again.json, 'data.transferNo')).toBe(at(first.json, 'data.transferNo'));
    const stored = await api.readStore<{ n: number }>(
      "SELECT COUNT(*) AS n FROM fund_transfers WHERE reason = '超时后重试的划转'",
    );
    expect(stored).toEqual([{ n: 1 }]);

    await api.call('POST', '/dev/v1/delays', {
      body: { operationId: 'payment_admin_post_fund_transfer', milliseconds: 3000 },
    });
    const slowKey = randomUUID();
    const slow = transfer('finance', { amountMinor: '123', reason: '并发提交的划转' }, slowKey);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(
      errorOf(await transfer('finance', { amountMinor: '123', reason: '并发提交的划转' }, slowKey)),
    ).toEqual({
      status: 409,
      code: 'IDEMPOTENCY_IN_PROGRESS',
    });
    expect((await slow).status).toBe(200);
    expect(
      await api.readStore("SELECT id FROM fund_transfers WHERE reason = '并发提交的划转'"),
    ).toHaveLength(1);
  });
});

interface Plan {
  documentId: string;
  planCode: string;
  name: string;
  rateBps: number;
  status: string;
  isDefault: boolean;
  version: number;
}

describe('commission plans and bindings', () => {
  const plans = async () =>
    at(
      (await read('auditor', `${BASE}/commission-rate-plans?pageSize=100`)).json,
      'data',
    ) as Plan[];
  const planBy = async (code: string) => (await plans()).find((p) => p.planCode === code) as Plan;
  const patch = (p: Plan, changes: Partial<Plan>) =>
    send('finance', 'PATCH', `${BASE}/commission-rate-plans/${p.documentId}`, {
      name: p.name,
      rateBps: p.rateBps,
      status: p.status,
      isDefault: p.isDefault,
      expectedVersion: p.version,
      ...changes,
    });
  const expectOneEnabledDefault = async () => {
    const defaults = (await plans()).filter((p) => p.isDefault);
    expect(defaults).toHaveLength(1);
    expect(defaults[0]?.status).toBe('ENABLED');
  };

  it('keeps exactly one enabled default through any sequence of changes', async () => {
    expect((await plans()).map((p) => [p.name, p.rateBps, p.isDefault])).toEqual(
      expect.arrayContaining([
        ['金牌打手方案', 8500, false],
        ['标准入驻方案', 8000, true],
        ['新人扶持方案', 7500, false],
      ]),
    );
    const create = (body: Record<string, unknown>) =>
      send('finance', 'POST', `${BASE}/commission-rate-plans`, {
        name: '春节冲量方案',
        rateBps: 8800,
        status: 'ENABLED',
        isDefault: false,
        ...body,
      });
    expect((await create({ planCode: 'a1' })).status).toBe(400);
    expect((await create({ planCode: '1AB' })).status).toBe(400);
    expect((await create({ planCode: 'A' })).status).toBe(400);
    expect((await create({ planCode: 'SPRING', rateBps: 0 })).status).toBe(400);
    expect(
      errorOf(await create({ planCode: 'SPRING', status: 'DISABLED', isDefault: true })),
    ).toEqual({ status: 422, code: 'COMMISSION_RATE_PLAN_DEFAULT_DISABLED' });
    expect(errorOf(await create({ planCode: 'STANDARD' }))).toEqual({
      status: 409,
      code: 'COMMISSION_RATE_PLAN_CODE_EXISTS',
    });
    const made = await create({ planCode: 'SPRING_2027', isDefault: true });
    expect(at(made.json, 'data')).toMatchObject({
      planCode: 'SPRING_2027',
      isDefault: true,
      version: 1,
    });
    await expectOneEnabledDefault();

    const standard = await planBy('STANDARD');
    expect(standard).toMatchObject({ isDefault: false, version: 2 });
    const spring = await planBy('SPRING_2027');
    expect(errorOf(await patch(spring, { status: 'DISABLED' }))).toEqual({
      status: 422,
      code: 'COMMISSION_RATE_PLAN_DEFAULT_DISABLED',
    });
    expect(errorOf(await patch(spring, { isDefault: false }))).toEqual({
      status: 422,
      code: 'COMMISSION_RATE_PLAN_DEFAULT_REQUIRED',
    });
    expect(
      errorOf(
        await send('finance', 'PATCH', `${BASE}/commission-rate-plans/${standard.documentId}`, {
          name: standard.name,
          rateBps: 8050,
          status: 'ENABLED',
          isDefault: false,
          expectedVersion: 1,
        }),
      ),
    ).toEqual({ status: 409, code: 'COMMISSION_RATE_PLAN_VERSION_CONFLICT' });
    const back = await patch(await planBy('STANDARD'), { isDefault: true, rateBps: 8050 });
    expect(at(back.json, 'data')).toMatchObject({ isDefault: true, rateBps: 8050 });
    await expectOneEnabledDefault();
    expect(
      errorOf(await patch(await planBy('NEWCOMER'), { status: 'DISABLED', isDefault: true })),
    ).toEqual({ status: 422, code: 'COMMISSION_RATE_PLAN_DEFAULT_DISABLED' });
    await expectOneEnabledDefault();
  });

  interface Binding {
    serviceProviderId: string;
    serviceProviderNo: string;
    bindingType: string;
    commissionRatePlan: Plan | null;
    effectivePlan: Plan | null;
    profileVersion: number;
  }
  const binding = async (no: string) =>
    (
      at(
        (await read('auditor', `${BASE}/service-provider-rate-bindings?keyword=${no}`)).json,
        'data',
      ) as Binding[]
    )[0] as Binding;

  it('falls back to the default while the bound plan is disabled, and binds only enabled plans', async () => {
    const fallback = await binding('D20004');
    expect(fallback.bindingType).toBe('EXPLICIT');
    expect(fallback.commissionRatePlan?.planCode).toBe('SUMMER_2026');
    expect(fallback.effectivePlan?.planCode).toBe('STANDARD');
    const gold = await planBy('GOLD_PRO');
    const summer = await planBy('SUMMER_2026');
    const change = (b: Binding, planId: string, extra: Record<string, unknown> = {}) =>
      send(
        'finance',
        'POST',
        `${BASE}/service-providers/${b.serviceProviderId}/commission-rate-plan`,
        {
          planId,
          reason: '升级为金牌打手',
          expectedVersion: b.profileVersion,
          ...extra,
        },
      );
    expect(errorOf(await change(fallback, summer.documentId))).toEqual({
      status: 422,
      code: 'COMMISSION_RATE_PLAN_DISABLED',
    });
    expect(
      errorOf(
        await change(fallback, gold.documentId, { expectedVersion: fallback.profileVersion + 1 }),
      ),
    ).toEqual({ status: 409, code: 'SERVICE_PROVIDER_VERSION_CONFLICT' });
    expect((await change(fallback, gold.documentId, { reason: 'abcd' })).status).toBe(400);
    const changed = await change(fallback, gold.documentId);
    expect(at(changed.json, 'data')).toMatchObject({
      bindingType: 'EXPLICIT',
      profileVersion: fallback.profileVersion + 1,
    });
    expect((at(changed.json, 'data') as Binding).effectivePlan?.planCode).toBe('GOLD_PRO');
    // Disabling the bound plan sends the provider back to the default.
    await patch(gold, { status: 'DISABLED' });
    expect((await binding('D20004')).effectivePlan?.isDefault).toBe(true);
    const onlyGold = at(
      (
        await read(
          'auditor',
          `${BASE}/service-provider-rate-bindings?pageSize=100&planId=${gold.documentId}`,
        )
      ).json,
      'data',
    ) as Binding[];
    expect(onlyGold.length).toBeGreaterThan(0);
    expect(onlyGold.every((b) => b.commissionRatePlan?.planCode === 'GOLD_PRO')).toBe(true);
  });
});

describe('payment orders and the ledger', () => {
  it('lists order payments split by channel and recharges without an order', async () => {
    const list = async (query: string) =>
      at((await read('auditor', `${BASE}/payment-orders?pageSize=100&${query}`)).json, 'data') as {
        scene: string;
        order: unknown;
        channel: string;
        status: string;
      }[];
    const recharges = await list('scene=RECHARGE');
    expect(recharges.length).toBeGreaterThan(0);
    expect(recharges.every((p) => p.order === null)).toBe(true);
    expect((await list('channel=BALANCE')).every((p) => p.channel === 'BALANCE')).toBe(true);
    for (const status of [
      'PENDING',
      'SUCCEEDED',
      'PARTIALLY_REFUNDED',
      'REFUNDED',
      'FAILED',
      'CLOSED',
    ]) {
      expect((await list(`status=${status}`)).length, status).toBeGreaterThan(0);
    }
  });

  it('filters the ledger by wallet and business number', async () => {
    const [wallet] = await api.readStore<{ document_id: string; account_no: string }>(
      "SELECT document_id, account_no FROM wallet_accounts WHERE account_no = 'WAD20001'",
    );
    const reply = await read(
      'auditor',
      `${BASE}/ledger?pageSize=100&accountId=${wallet?.document_id}`,
    );
    const entries = at(reply.json, 'data') as {
      account: { accountNo: string };
      businessNo: string;
    }[];
    expect(entries.length).toBeGreaterThan(0);
    expect(entries.every((e) => e.account.accountNo === 'WAD20001')).toBe(true);
    const one = entries[0]?.businessNo ?? '';
    const byBusiness = at(
      (await read('auditor', `${BASE}/ledger?businessNo=${one}`)).json,
      'data',
    ) as { businessNo: string }[];
    expect(byBusiness.every((e) => e.businessNo === one)).toBe(true);
    expect(at((await read('auditor', `${BASE}/ledger?accountId=nope`)).json, 'data')).toEqual([]);
    await expectBalancesMatchTheLedger();
  });
});

// Last: moving the clock outlives the tokens and the seal stamps of everything after it.
describe('the payment password lock', () => {
  let ids: Record<string, string>;
  beforeAll(async () => {
    ids = await providers();
  });
  const transfer = (who: string, body: Record<string, unknown>) =>
    send(who, 'POST', `${BASE}/fund-transfers`, {
      sourceServiceProviderId: ids.D20006,
      destinationType: 'PLATFORM',
      reason: '锁定测试的划转',
      paymentPassword: '112233',
      ...body,
    });

  it('locks the payment password after five failures until the lock passes', async () => {
    expect((await setPassword('finance2', '112233')).status).toBe(200);
    const attempt = (paymentPassword: string) =>
      transfer('finance2', { amountMinor: '100', paymentPassword });
    for (let i = 1; i <= 4; i += 1) {
      expect(errorOf(await attempt('999999'))).toEqual({
        status: 422,
        code: 'PAYMENT_PASSWORD_INCORRECT',
      });
    }
    expect(errorOf(await attempt('999999'))).toEqual({
      status: 423,
      code: 'PAYMENT_PASSWORD_LOCKED',
    });
    expect(errorOf(await attempt('112233'))).toEqual({
      status: 423,
      code: 'PAYMENT_PASSWORD_LOCKED',
    });
    expect(
      at((await read('finance2', `${BASE}/me/payment-password`)).json, 'data.lockedUntil'),
    ).toEqual(expect.any(String));
    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 30 * 60 } });
    // Half an hour outlives the access tokens: sign in again.
    for (const who of Object.keys(tokens))
      tokens[who] = (await api.login(`${who}@krov.local`)).token;
    expect(
      at((await read('finance2', `${BASE}/me/payment-password`)).json, 'data.lockedUntil'),
    ).toBeNull();
    const late = await sealedAhead(
      'finance2',
      `${BASE}/fund-transfers`,
      'payment_admin_post_fund_transfer',
      {
        sourceServiceProviderId: ids.D20006,
        destinationType: 'PLATFORM',
        amountMinor: '100',
        reason: '锁定解除后的划转',
        paymentPassword: '112233',
      },
      30 * 60_000,
    );
    expect(late.status, JSON.stringify(late.json)).toBe(200);
  });
});
