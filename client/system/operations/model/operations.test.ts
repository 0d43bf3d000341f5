import { describe, expect, it } from 'vitest';
import {
  aggregateNumberText,
  applyDeadEventFilter,
  businessNoInput,
  retryReasonProblem,
  RETRY_REASON_TEXT,
} from './operations';

describe('operations center rules', () => {
  it.each([
    ['v10001', 'V10001'],
    ['d20002', 'D20002'],
    ['V10001', 'V10001'],
  ])('shows %s as %s', (typed, shown) => {
    expect(businessNoInput(typed)).toBe(shown);
  });

  it.each<[string, string | null, string]>([
    ['ORDER', 'KR1', 'KR1'],
    ['order', null, '订单编号暂不可用'],
    ['PAYMENT_ORDER', null, '业务编号暂不可用'],
  ])('names the aggregate %s %s as %s', (aggregateType, aggregateBusinessNo, text) => {
    expect(aggregateNumberText({ aggregateType, aggregateBusinessNo })).toBe(text);
  });

  it.each<[string, string | null]>([
    ['  四个字符  ', RETRY_REASON_TEXT],
    ['五个字符整', null],
    ['x'.repeat(3001), RETRY_REASON_TEXT],
  ])('checks the retry reason %#', (reason, problem) => {
    expect(retryReasonProblem(reason)).toBe(problem);
  });

  it('sends the event type trimmed and leaves an empty one out', () => {
    expect(applyDeadEventFilter({ eventType: ' ORDER_COMPLETED ' })).toEqual({
      eventType: 'ORDER_COMPLETED',
    });
    expect(applyDeadEventFilter({ eventType: '  ' })).toEqual({});
  });
});
