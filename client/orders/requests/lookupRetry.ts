import { shouldRetryRead } from '@/core/query';
import { OrderLookupError } from '../model/orderLookup';

/** A queue read is tried again by the window's policy, an order-number lookup never. */
export function noRetryOfLookup(failureCount: number, error: unknown): boolean {
  return !(error instanceof OrderLookupError) && shouldRetryRead(failureCount, error);
}
