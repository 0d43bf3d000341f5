// The quote workbench's operations and the key its queue is cached under.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { OrderSummary } from '../model/types';
import type { QuoteSubmission } from './model/quoteCommand';

/** A queue row: an order summary with the version the quote commands are checked against. */
export interface QuoteQueueRow extends OrderSummary {
  version?: number | null;
}

export const quoteKeys = {
  all: ['quotes'] as const,
  pending: ['quotes', 'pending'] as const,
};

export const fetchPendingQuotes = listFetcher<QuoteQueueRow>('quotesPending');

/** Sends one quote command; the reply's data is not needed beyond success. */
export async function sendQuoteCommand(
  submission: QuoteSubmission,
  idempotencyKey: string,
): Promise<void> {
  const common = { body: submission.body, idempotencyKey, encryption: 'auto' as const };
  const orderId = submission.orderId;
  switch (submission.kind) {
    case 'submit':
      await request('quotesSubmit', { ...common, params: { orderId } });
      return;
    case 'replace':
      await request('quotesReplace', { ...common, params: { orderId } });
      return;
    case 'restore':
      await request('quotesRestore', {
        ...common,
        params: { orderId, quoteId: submission.quoteId },
      });
      return;
    case 'cancel':
      await request('quotesCancel', { ...common, params: { orderId } });
      return;
  }
}
