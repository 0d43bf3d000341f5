import { describe, expect, it } from 'vitest';
import type { PagedResult } from '@/core/api';
import type { BatchRecord } from '../api';
import {
  addProblem,
  addResultText,
  adjustmentPreview,
  adjustmentProblem,
  adjustmentReady,
  confirmBlocked,
  confirmProblem,
  datedFileName,
  freezeProblem,
  memberView,
  quickExtension,
  readAllPages,
} from './settlementRules';

describe('adjustment', () => {
  it.each([
    ['50', '15000', 'up'],
    ['-20', '8000', 'down'],
    ['-100', '0', 'down'],
    ['0', null, null],
    ['1.234', null, null],
    ['abc', null, null],
    ['', null, null],
  ] as const)('delta %s on ¥100.00 previews %s', (delta, after, tone) => {
    expect(adjustmentPreview('10000', delta)).toEqual({ after, tone });
  });

  it.each([
    ['after −0.01 refused', '-100.01', '核对订单金额', false, '请填写有效的非零增减金额'],
    ['after 0 allowed', '-100', '核对订单金额', true, null],
    ['padded four characters too short', '5', '  abcd  ', false, '调账原因至少填写 5 个字'],
    ['zero delta', '0', '核对订单金额', false, '请填写有效的非零增减金额'],
    ['three decimals', '1.234', '核对订单金额', false, '请填写有效的非零增减金额'],
    ['reason of 2001', '5', 'a'.repeat(2001), false, null],
  ] as const)('%s', (_name, delta, reason, ready, problem) => {
    expect(adjustmentReady('10000', delta, reason)).toBe(ready);
    expect(adjustmentProblem('10000', delta, reason)).toBe(problem);
  });
});

describe('freeze', () => {
  const now = new Date('2026-12-16T10:00:00.000Z');
  it.each([
    ['effective past counts from now', '2026-12-01T00:00:00.000Z', 7, '2026-12-23T10:00:00.000Z'],
    ['effective future counts from it', '2026-12-20T00:00:00.000Z', 3, '2026-12-23T00:00:00.000Z'],
    ['no effective time counts from now', null, 30, '2027-01-15T10:00:00.000Z'],
  ] as const)('%s', (_name, effective, days, expected) => {
    expect(quickExtension(now, effective, days).toISOString()).toBe(expected);
  });

  it.each([
    ['extension after the release', 'EXTEND', '2026-12-21T00:00:00.000Z', null],
    [
      'extension equal to it',
      'EXTEND',
      '2026-12-20T00:00:00.000Z',
      '新的释放时间必须晚于当前生效释放时间',
    ],
    ['no time chosen', 'EXTEND', null, '延长冻结必须填写新的释放时间'],
    ['release needs no time', 'RELEASE', null, null],
  ] as const)('%s', (_name, action, chosen, problem) => {
    expect(
      freezeProblem(
        action,
        chosen ? new Date(chosen) : null,
        '2026-12-20T00:00:00.000Z',
        '争议待核实',
      ),
    ).toBe(problem);
  });

  it('accepts any time without a release time and checks the trimmed reason', () => {
    expect(freezeProblem('EXTEND', new Date(0), null, '争议待核实')).toBeNull();
    expect(freezeProblem('RELEASE', null, null, '  abcd ')).toBe('冻结操作原因至少填写 5 个字');
  });
});

describe('batches', () => {
  it.each([
    [3, 0, 'warning', '所选记录均已在当前批次，未新增记录'],
    [3, 3, 'success', '已加入 3 条记录'],
    [5, 2, 'success', '已加入 2 条记录，3 条未新增'],
  ] as const)('%s chosen, %s added', (chosen, added, tone, text) => {
    expect(addResultText(chosen, added)).toEqual({ tone, text });
  });

  it.each([
    [0, '请选择至少一条待结算记录'],
    [1, null],
    [1000, null],
    [1001, '单次最多加入 1000 条待结算记录'],
  ] as const)('%s chosen records', (chosen, problem) => {
    expect(addProblem(chosen)).toBe(problem);
  });

  it.each([
    ['transfer without remark', 'OFFLINE_TRANSFER', '', null, false, null],
    ['other without remark', 'OTHER', ' ', null, true, '其他结算方式必须填写备注'],
    ['other with remark', 'OTHER', '支付宝转账', null, false, null],
    [
      'existing remark emptied',
      'CASH',
      '',
      '旧备注',
      true,
      '后端暂不支持清空已有批次备注，请保留或修改备注',
    ],
    ['existing remark changed', 'CASH', '新备注', '旧备注', false, null],
  ] as const)('%s', (_name, method, remark, old, blocked, problem) => {
    expect(confirmBlocked(method, remark, old)).toBe(blocked);
    expect(confirmProblem(method, remark, old)).toBe(problem);
  });

  it('reads candidate pages one after the other up to the page count', async () => {
    const asked: number[] = [];
    const page = (n: number): Promise<PagedResult<number>> => {
      asked.push(n);
      return Promise.resolve({
        items: [n * 10, n * 10 + 1],
        page: n,
        pageSize: 100,
        pageCount: 3,
        total: 6,
        requestId: 'r',
      });
    };
    expect(await readAllPages(page)).toEqual([10, 11, 20, 21, 30, 31]);
    expect(asked).toEqual([1, 2, 3]);
  });

  it('reads one page when the list is empty', async () => {
    const empty = { items: [], page: 1, pageSize: 100, pageCount: 0, total: 0, requestId: 'r' };
    expect(await readAllPages(() => Promise.resolve(empty))).toEqual([]);
  });

  it('reduces members of both kinds', () => {
    const labor = {
      documentId: 'a',
      settlementNo: 'PS1',
      orderNo: 'KR1',
      serviceProvider: { displayName: '夜行者' },
      finalAmountMinor: '500',
      status: 'PENDING',
      generatedAt: '2026-12-01T00:00:00.000Z',
    } as BatchRecord;
    const commission = {
      documentId: 'b',
      commissionNo: 'RC1',
      orderNo: null,
      baseAmountMinor: '1000',
      finalAmountMinor: '50',
      status: 'PENDING',
      generatedAt: '2026-12-02T00:00:00.000Z',
    } as BatchRecord;
    expect(memberView(labor)).toMatchObject({
      businessNo: 'PS1',
      subject: '夜行者',
      amountMinor: '500',
    });
    expect(memberView(commission)).toMatchObject({
      businessNo: 'RC1',
      subject: '订单编号暂不可用',
    });
    expect(memberView({ ...commission, orderNo: 'KR9' } as BatchRecord).subject).toBe('订单 KR9');
  });

  it('names exports by the local date', () => {
    expect(datedFileName('打手劳务结算', new Date(2026, 0, 5, 23, 59))).toBe(
      '打手劳务结算-2026-01-05.xlsx',
    );
  });
});

describe('filters', () => {
  it('sends the labor filter trimmed, the status as settlementStatus in an export', async () => {
    const { applyLaborFilter, exportQuery, applyApprovalFilter, DEFAULT_APPROVAL_FILTER } =
      await import('./filters');
    const applied = applyLaborFilter({
      serviceProviderNo: ' D10001 ',
      status: 'FROZEN',
      from: '',
      to: '',
    });
    expect(applied).toEqual({ serviceProviderNo: 'D10001', status: 'FROZEN' });
    expect(exportQuery(applied, 'SERVICE_PROVIDER_LABOR')).toEqual({
      type: 'SERVICE_PROVIDER_LABOR',
      serviceProviderNo: 'D10001',
      settlementStatus: 'FROZEN',
    });
    expect(applyApprovalFilter(DEFAULT_APPROVAL_FILTER)).toEqual({ status: 'PENDING_SECOND' });
  });
});
