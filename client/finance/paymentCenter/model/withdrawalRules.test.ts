import { describe, expect, it } from 'vitest';
import {
  decisionBody,
  decisionOutcomeText,
  partyText,
  rejectionLiveLine,
  withdrawalRowActions,
} from './withdrawalRules';
import { applyWithdrawalFilter, ledgerFilterFromRoute } from './filters';

const all = { approve: true, dualApprove: true };

describe('withdrawal row actions', () => {
  it.each([
    [
      'AUTO, whatever its status',
      { status: 'PENDING_APPROVAL', approvalMode: 'AUTO', approvalStage: 'PENDING_FIRST' },
      [],
    ],
    ['AUTO payout', { status: 'PAYOUT_PENDING', approvalMode: 'AUTO', approvalStage: null }, []],
    [
      'first review',
      { status: 'PENDING_APPROVAL', approvalMode: 'MANUAL', approvalStage: 'PENDING_FIRST' },
      ['批准', '驳回'],
    ],
    [
      'second review',
      { status: 'PENDING_APPROVAL', approvalMode: 'MANUAL', approvalStage: 'PENDING_SECOND' },
      ['独立复核', '驳回'],
    ],
    ['paid', { status: 'PAID', approvalMode: 'MANUAL', approvalStage: null }, []],
  ])('%s', (_name, row, labels) => {
    expect(withdrawalRowActions(row, all).map((a) => a.label)).toEqual(labels);
  });

  it('disables the second review without financial.dual-approve, and rejects are destructive', () => {
    const actions = withdrawalRowActions(
      { status: 'PENDING_APPROVAL', approvalMode: 'MANUAL', approvalStage: 'PENDING_SECOND' },
      { approve: true, dualApprove: false },
    );
    expect(actions.map((a) => [a.label, a.enabled, a.destructive])).toEqual([
      ['独立复核', false, false],
      ['驳回', true, true],
    ]);
  });
});

describe('withdrawal decisions', () => {
  it.each([
    ['approve', '', { body: { expectedVersion: 3 } }],
    ['approve', '   ', { body: { expectedVersion: 3 } }],
    ['approve', ' 已核对 ', { body: { expectedVersion: 3, reviewNote: '已核对' } }],
    ['approve', 'x'.repeat(2001), { problem: '内容不能超过 2000 个字符' }],
    [
      'second-approve',
      'x'.repeat(2000),
      { body: { expectedVersion: 3, reviewNote: 'x'.repeat(2000) } },
    ],
    ['reject', 'abcd ', { problem: '驳回原因至少填写 5 个字符' }],
    ['reject', ' 实名不一致啊 ', { body: { expectedVersion: 3, reason: '实名不一致啊' } }],
    ['reject', 'x'.repeat(3001), { problem: '内容不能超过 3000 个字符' }],
  ] as const)('%s with %j', (action, text, expected) => {
    expect(decisionBody(action, 3, text)).toEqual(expected);
  });

  it('counts the trimmed reason in the live line', () => {
    expect(rejectionLiveLine(' ab ')).toBe('驳回原因至少填写 5 个字符，当前 2 个。');
    expect(rejectionLiveLine('abcde')).toBeNull();
  });

  it.each([
    ['reject', null, '提现已驳回'],
    ['approve', 'PENDING_SECOND', '一审已通过；按当前财务规则转交另一位管理员独立复核'],
    ['approve', null, '提现已批准并进入打款队列'],
    ['second-approve', null, '提现已批准并进入打款队列'],
  ] as const)('%s replied with stage %s reads %s', (action, stage, text) => {
    expect(decisionOutcomeText(action, { approvalStage: stage })).toBe(text);
  });

  it('shows a party by number, else name, else a dash', () => {
    expect(partyText({ businessNo: 'D20001', username: '老K' })).toBe('D20001');
    expect(partyText({ businessNo: '', username: '老K' })).toBe('老K');
    expect(partyText(null)).toBe('—');
  });
});

describe('list filters', () => {
  it('sends whole local days as UTC and leaves out what is not set', () => {
    const query = applyWithdrawalFilter({
      withdrawalNo: ' WD12 ',
      status: 'ALL',
      ownerType: 'OWNER',
      approvalMode: 'ALL',
      from: '2026-12-01',
      to: '2026-12-02',
    });
    expect(query).toEqual({
      withdrawalNo: 'WD12',
      ownerType: 'OWNER',
      from: new Date(2026, 11, 1, 0, 0, 0, 0).toISOString(),
      to: new Date(2026, 11, 2, 23, 59, 59, 999).toISOString(),
    });
  });

  it('takes the trimmed account id of a ledger link', () => {
    expect(ledgerFilterFromRoute('  abc  ')?.accountId).toBe('abc');
    expect(ledgerFilterFromRoute('   ')).toBeNull();
    expect(ledgerFilterFromRoute(null)).toBeNull();
  });
});
