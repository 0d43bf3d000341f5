import { describe, expect, it } from 'vitest';
import { formatMinorAmount } from '@/core/money';
import type { AfterSaleCase } from '../api';
import {
  actionCommand,
  changeForm,
  openActionForm,
  parseRefundAmount,
  previewBody,
  trailNodeCount,
} from './caseAction';
import {
  RATES_DUPLICATE,
  RATES_MALFORMED,
  RATES_MISSING,
  autoFill,
  entriesToText,
  entryProblems,
  estimatedReversalMinor,
  knownProviders,
  newEntry,
  splitEvenly,
  sumText,
  textToEntries,
  validateRates,
} from './refundRates';

const CASE: AfterSaleCase = {
  documentId: 'c1',
  caseNo: 'AS1',
  version: 3,
  orderNo: 'KR1',
  status: 'INVESTIGATING',
  records: [],
  refundPlans: [],
};
const preview = {
  refundAmountMinor: '5000',
  settlementPoolBeforeMinor: '9000',
  settlementPoolAfterMinor: '4000',
  planHash: 'h1',
};

describe('refund amount', () => {
  it.each([
    ['50.00', '5000'],
    ['0.01', '1'],
    [' 12 ', '1200'],
    ['0', null],
    ['0.00', null],
    ['12.345', null],
    ['-5', null],
    ['+5', null],
    ['', null],
  ])('%j → %j', (text, minor) => {
    expect(parseRefundAmount(text)).toBe(minor);
  });

  it('refuses a zero amount before any preview with its text', () => {
    const form = changeForm(openActionForm('refund', CASE), {
      amount: '0.00',
      rates: [newEntry('D00001')],
    });
    expect(previewBody(form, CASE)).toEqual({ ok: false, text: '请输入有效的部分退款金额' });
  });
});

describe('reversal rates', () => {
  it('50.00 with 100 and 50 estimates ¥50.00 and ¥25.00 and sends 10000 and 5000 in order', () => {
    const entries = [newEntry('D00002', '100'), newEntry('D00001', '50')];
    const amount = parseRefundAmount('50.00');
    expect(
      entries.map((e) => formatMinorAmount(estimatedReversalMinor(amount, e.percent))),
    ).toEqual(['¥50.00', '¥25.00']);
    expect(validateRates(entries)).toEqual({
      ok: true,
      rates: [
        { serviceProviderNo: 'D00002', rateBps: 10000 },
        { serviceProviderNo: 'D00001', rateBps: 5000 },
      ],
    });
  });

  it('rounds the estimate half up to the fen and shows none without an amount', () => {
    expect(estimatedReversalMinor('1', '50')).toBe('1');
    expect(estimatedReversalMinor('3', '33.33')).toBe('1');
    expect(estimatedReversalMinor(null, '50')).toBeNull();
    expect(estimatedReversalMinor('100', 'x')).toBeNull();
  });

  it('reads text mode: lines or commas, ASCII or full-width colon, 100 by default', () => {
    const parsed = textToEntries('D00001:100\nd00002：50, D00003\n\n');
    expect(parsed.map((e) => [e.serviceProviderNo, e.percent])).toEqual([
      ['D00001', '100'],
      ['D00002', '50'],
      ['D00003', '100'],
    ]);
    expect(entriesToText([...parsed, newEntry('', '')])).toBe('D00001:100\nD00002:50\nD00003:100');
  });

  it.each([
    [[], RATES_MISSING],
    [[newEntry('D00001', '100.01')], RATES_MALFORMED],
    [[newEntry('D1234', '10')], RATES_MALFORMED],
    [[newEntry('D00001', '1.234')], RATES_MALFORMED],
    [[newEntry('D00001', '10'), newEntry('d00001', '20')], RATES_DUPLICATE],
  ])('refuses %j with %s', (entries, text) => {
    expect(validateRates(entries)).toEqual({ ok: false, text });
  });

  it('marks duplicated and malformed numbers', () => {
    const problems = entryProblems([
      newEntry('D00001'),
      newEntry('D00001'),
      newEntry('X1'),
      newEntry(''),
    ]);
    expect([...problems.duplicates]).toEqual(['D00001']);
    expect([...problems.malformed]).toEqual(['X1']);
  });

  it('splits three entries evenly as 33.33 and sums what parses', () => {
    const split = splitEvenly([newEntry('D00001'), newEntry('D00002'), newEntry('D00003')]);
    expect(split.map((e) => e.percent)).toEqual(['33.33', '33.33', '33.33']);
    expect(sumText(split)).toBe('99.99');
    expect(sumText([newEntry('D1', '50'), newEntry('D2', '50'), newEntry('D3', 'x')])).toBe('100');
  });

  it('knows each provider once, first role wins, and fills an empty list at 100', () => {
    const ref = (no: string, name: string) => ({
      documentId: no,
      serviceProviderNo: no,
      displayName: name,
    });
    const known = knownProviders({
      assignedServiceProvider: ref('d00001', '北辰'),
      designatedServiceProvider: ref('D00009', '老周'),
      serviceProviderParticipants: [
        {
          serviceProvider: ref('D00001', '北辰'),
          isLead: true,
          status: 'ACTIVE',
          participationType: 'INITIAL',
        },
        {
          serviceProvider: ref('D00002', '阿杰'),
          isLead: false,
          status: 'ACTIVE',
          participationType: 'COLLABORATOR',
        },
      ],
      assignmentHistory: [
        {
          sequence: 1,
          action: 'REASSIGN',
          progressAtAction: 0,
          fromServiceProvider: ref('D00003', '小林'),
          toServiceProvider: ref('D00001', '北辰'),
        },
      ],
    });
    expect(known.map((p) => [p.serviceProviderNo, p.role])).toEqual([
      ['D00001', '当前接单'],
      ['D00009', '老板指定'],
      ['D00002', '参与打手'],
      ['D00003', '历史打手'],
    ]);
    expect(autoFill([], known).map((e) => [e.serviceProviderNo, e.percent])).toHaveLength(4);
    const typed = [newEntry('D00005')];
    expect(autoFill(typed, known)).toBe(typed);
  });
});

describe('refund preview and submission', () => {
  const previewed = () =>
    changeForm(
      changeForm(openActionForm('refund', CASE), { amount: '50', rates: [newEntry('D00001')] }),
      { preview },
    );

  it('a change of the post action drops the preview; a liability change keeps it', () => {
    expect(changeForm(previewed(), { postAction: 'CONTINUE_SERVICE' }).preview).toBeNull();
    expect(changeForm(previewed(), { liability: 'OWNER' }).preview).toEqual(preview);
    expect(changeForm(previewed(), { amount: '51' }).preview).toBeNull();
    expect(changeForm(previewed(), { resolution: 'FULL_REFUND' }).preview).toBeNull();
    expect(changeForm(previewed(), { rates: [newEntry('D00001', '50')] }).preview).toBeNull();
  });

  it('checks in order: text, preview, then sends the hash with the parameters', () => {
    const form = previewed();
    expect(actionCommand(form, CASE, '7')).toEqual({ ok: false, text: '请填写处理说明' });
    const noPreview = changeForm(form, { text: '打手未达标', postAction: 'CONTINUE_SERVICE' });
    expect(actionCommand(noPreview, CASE, '7')).toEqual({ ok: false, text: '请先完成退款预演' });
    const ready = changeForm(form, { text: ' 打手未达标 ' });
    const sent = actionCommand(ready, CASE, '7');
    expect(sent.ok && sent.value.body).toEqual({
      resolutionType: 'PARTIAL_REFUND',
      liability: 'UNDETERMINED',
      resolutionNote: '打手未达标',
      previewPlanHash: 'h1',
      approvedRefundAmountMinor: '5000',
      postRefundAction: 'SETTLE_REMAINING',
      serviceProviderRefundRates: [{ serviceProviderNo: 'D00001', rateBps: 10000 }],
      expectedVersion: 3,
    });
  });

  it('accept sends the admin id as a string; approval needs the plan hash and a reason', () => {
    const accept = actionCommand({ ...openActionForm('accept', CASE), text: '受理' }, CASE, '7');
    expect(accept.ok && accept.value.body.assignedAdminId).toBe('7');
    const approve = openActionForm('approve', { ...CASE, refundPlans: [] });
    expect(actionCommand(approve, CASE, '7')).toEqual({ ok: false, text: '请填写复核原因' });
    expect(actionCommand({ ...approve, text: '核对无误' }, CASE, '7')).toEqual({
      ok: false,
      text: '请输入与一审固化计划一致的 planHash',
    });
    expect(openActionForm('approve', { ...CASE, refundPlans: [{ planHash: 'p1' }] }).planHash).toBe(
      'p1',
    );
  });

  it('opens a record on ACCEPTED for a submitted case, else on its status', () => {
    expect(openActionForm('record', { ...CASE, status: 'SUBMITTED' }).nextStatus).toBe('ACCEPTED');
    expect(openActionForm('record', CASE).nextStatus).toBe('INVESTIGATING');
  });
});

describe('case trail', () => {
  it.each([
    [{ status: 'SUBMITTED', records: [], refundPlans: [] }, 1],
    [{ status: 'ACCEPTED', records: [{}, {}], refundPlans: [] }, 4],
    [{ status: 'RESOLVED', records: [{}], refundPlans: [{ planHash: 'x' }] }, 4],
  ] as const)('%j has %i nodes', (c, n) => {
    expect(trailNodeCount(c as unknown as AfterSaleCase)).toBe(n);
  });
});
