// Rules of the operations center: the business number as typed, the dead-event texts and the
// retry reason.
import { putText, type AppliedQuery } from '@/core/list';
import type { DeadEvent } from '../api';

/** What the business number field holds: the typed text in capitals. */
export function businessNoInput(typed: string): string {
  return typed.toUpperCase();
}

export interface DeadEventFilter {
  eventType: string;
}

export const DEFAULT_DEAD_EVENT_FILTER: DeadEventFilter = { eventType: '' };

export function applyDeadEventFilter(filter: DeadEventFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'eventType', filter.eventType);
  return query;
}

/** The line under the aggregate: its number, or which number is missing. */
export function aggregateNumberText(
  event: Pick<DeadEvent, 'aggregateType' | 'aggregateBusinessNo'>,
): string {
  if (event.aggregateBusinessNo) return event.aggregateBusinessNo;
  return event.aggregateType.toUpperCase() === 'ORDER' ? '订单编号暂不可用' : '业务编号暂不可用';
}

export const RETRY_REASON_TEXT = '重试原因需填写 5 至 3000 个字符';

/** The retry is refused in the client outside 5 to 3000 trimmed characters. */
export function retryReasonProblem(reason: string): string | null {
  const length = [...reason.trim()].length;
  return length < 5 || length > 3000 ? RETRY_REASON_TEXT : null;
}
