import { describe, expect, it } from 'vitest';
import type { OrderDetail } from '../../model/types';
import {
  checkQuoteForm,
  confirmDisabled,
  editOrderNo,
  openQuoteForm,
  parseCostDeduction,
  parseQuoteAmount,
  quoteSummaryText,
  restoreCandidates,
  versionLocked,
  withResolvedOrder,
  type QuoteForm,
} from './quoteCommand';

const READER = { canReadOrder: true };
const ROW = { documentId: 'order-1', orderNo: 'KR202612010001', version: 3 };

function order(change: Partial<OrderDetail> = {}): OrderDetail {
  return {
    documentId: 'order-1',
    orderNo: 'KR202612010001',
    orderType: 'CUSTOM',
    status: 'PENDING_OWNER_CONFIRMATION',
    version: 7,
    quoteSummary: null,
    ...change,
  } as OrderDetail;
}

const ended = {
  documentId: 'quote-1',
  quoteNo: 'QT-1',
  version: 2,
  status: 'EXPIRED',
  ownerAmountMinor: '12800',
};

describe('quote terms', () => {
  it.each([
    ['0', '0'],
    ['12.5', '1250'],
    [' 99.99 ', '9999'],
    ['-1', null],
    ['+1', null],
    ['1.234', null],
    ['', null],
    ['1e3', null],
  ])('amount %j → %j fen', (text, minor) => {
    expect(parseQuoteAmount(text)).toBe(minor);
  });

  it.each([
    ['0', 0],
    ['12.345', 1235],
    ['1.005', 101],
    ['12.344', 1234],
    ['100', 10000],
    ['100.01', null],
    ['-1', null],
    ['', null],
  ])('cost deduction %j%% → %j bps', (text, bps) => {
    expect(parseCostDeduction(text)).toBe(bps);
  });
});

describe('restore candidates', () => {
  it.each([
    ['an ended quote', ended, 1],
    ['an ACTIVE quote', { ...ended, status: 'ACTIVE' }, 0],
    ['an ACCEPTED quote', { ...ended, status: 'ACCEPTED' }, 0],
    ['a numeric id', { ...ended, documentId: 12 }, 0],
    ['a fractional version', { ...ended, version: 2.5 }, 0],
    ['no summary', null, 0],
  ])('%s gives %i candidate(s)', (_name, summary, count) => {
    expect(restoreCandidates(summary)).toHaveLength(count);
  });

  it('preselects the only candidate, and an ACTIVE summary leaves the manual field empty', () => {
    const open = openQuoteForm('restore', ROW);
    expect(withResolvedOrder(open, order({ quoteSummary: ended }), true).quoteId).toBe('quote-1');
    const active = { ...ended, status: 'ACTIVE' };
    expect(withResolvedOrder(open, order({ quoteSummary: active }), true).quoteId).toBe('');
  });

  it('writes the summary with the parts it has', () => {
    const label = (status: string) => (status === 'EXPIRED' ? '已过期' : status);
    expect(quoteSummaryText(ended, label)).toBe('QT-1 · v2 · 已过期');
    expect(quoteSummaryText({ quoteNo: 'QT-1' }, label)).toBe('QT-1');
  });
});

describe('opening and reading the order', () => {
  it('takes number and version from the row, else empty and 1', () => {
    expect(openQuoteForm('submit', ROW)).toMatchObject({ orderNo: ROW.orderNo, version: '3' });
    expect(openQuoteForm('replace', null)).toMatchObject({
      orderNo: '',
      version: '1',
      duration: '60',
      cost: '0',
    });
  });

  it('a number edited after reading unlocks the version and disables a header replace', () => {
    let form = editOrderNo(openQuoteForm('replace', null), ' kr202612010001 ');
    form = withResolvedOrder(form, order(), true);
    expect(versionLocked(form, true)).toBe(true);
    expect(form.version).toBe('7');
    expect(confirmDisabled(form, READER, false)).toBe(false);
    form = editOrderNo(form, 'KR202612010002');
    expect(versionLocked(form, true)).toBe(false);
    expect(form.resolved).toBeNull();
    expect(confirmDisabled(form, READER, false)).toBe(true);
  });

  it('a header replace stays disabled without order.read', () => {
    const form = withResolvedOrder(openQuoteForm('replace', null), order(), false);
    expect(confirmDisabled({ ...form, orderNo: ROW.orderNo }, { canReadOrder: false }, false)).toBe(
      true,
    );
  });
});

function filled(kind: QuoteForm['kind'], change: Partial<QuoteForm> = {}): QuoteForm {
  const form = withResolvedOrder(
    openQuoteForm(kind, kind === 'replace' ? null : ROW),
    order(),
    true,
  );
  return {
    ...form,
    orderNo: ROW.orderNo,
    amount: '128',
    description: '按局数报价',
    reason: '老板追加局数',
    quoteId: 'quote-1',
    ...change,
  };
}

describe('submission checks, in order', () => {
  it.each<[string, QuoteForm, string]>([
    [
      'no order read',
      { ...filled('replace'), resolved: null, amount: '' },
      '请先通过订单编号读取订单，并确认业务版本',
    ],
    [
      'version 0',
      filled('submit', { version: '0', amount: '' }),
      '请先通过订单编号读取订单，并确认业务版本',
    ],
    ['cancel without reason', filled('cancel', { reason: ' ' }), '请填写取消原因'],
    [
      'restore of another order',
      filled('restore', { orderNo: 'KR1', quoteId: '' }),
      '请先读取并确认订单最新上下文',
    ],
    [
      'restore of a paid order',
      { ...filled('restore', { reason: '' }), resolved: order({ status: 'PENDING_PAYMENT' }) },
      '只有待报价或待老板确认的自定义订单可以恢复报价',
    ],
    ['restore without quote id', filled('restore', { quoteId: ' ' }), '请填写报价 ID 和恢复原因'],
    [
      'amount before duration',
      filled('submit', { amount: '1.234', duration: '0' }),
      '请输入 0 或正数、最多两位小数的报价金额',
    ],
    [
      'duration before cost',
      filled('submit', { duration: '1.5', cost: '101' }),
      '预计时长必须为正整数',
    ],
    [
      'cost before description',
      filled('submit', { cost: '100.01', description: '' }),
      '成本扣减比例需在 0%-100% 之间',
    ],
    ['description', filled('submit', { description: '  ' }), '请填写报价说明'],
    ['replace reason last', filled('replace', { reason: '' }), '重新报价必须填写调整原因'],
  ])('%s', (_name, form, text) => {
    expect(checkQuoteForm(form, READER)).toEqual({ ok: false, text });
  });

  it('sends fen, bps, trimmed texts and the version', () => {
    const check = checkQuoteForm(filled('replace', { amount: '0', cost: '12.345' }), READER);
    expect(check).toEqual({
      ok: true,
      submission: {
        kind: 'replace',
        orderId: 'order-1',
        body: {
          ownerAmountMinor: '0',
          estimatedDurationMinutes: 60,
          costDeductionRateBps: 1235,
          description: '按局数报价',
          expectedVersion: 7,
          adjustmentReason: '老板追加局数',
        },
      },
    });
  });

  it('restores against the version of the order as read', () => {
    const check = checkQuoteForm(filled('restore', { version: '2' }), READER);
    expect(check).toMatchObject({
      ok: true,
      submission: { kind: 'restore', quoteId: 'quote-1', body: { expectedVersion: 7 } },
    });
  });
});
