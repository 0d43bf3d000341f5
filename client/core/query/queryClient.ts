// The read cache of one window, with the console's one policy for reads and writes.
import { isCancelledError, MutationCache, QueryCache, QueryClient } from '@tanstack/react-query';
import { isApiError } from '@/core/api/errors';
import { FALLBACK_FAILURE_MESSAGE } from '@/core/api/errors';

/** Marks a read or write whose screen shows its own failure message. */
export interface GlobalErrorMeta extends Record<string, unknown> {
  suppressGlobalError?: boolean;
}

declare module '@tanstack/react-query' {
  interface Register {
    queryMeta: GlobalErrorMeta;
    mutationMeta: GlobalErrorMeta;
  }
}

export const FRESH_FOR_MS = 30_000;

export interface QueryClientOptions {
  /** Shows a failure as an error message; called once per failed read or write. */
  notifyError: (message: string) => void;
}

/** A failed read is tried once more, unless the server refused it or it was cancelled. */
export function shouldRetryRead(failureCount: number, error: unknown): boolean {
  if (failureCount >= 1) return false;
  if (isCancelledError(error)) return false;
  if (isApiError(error)) {
    if (error.code === 'REQUEST_ABORTED') return false;
    if (error.status >= 400 && error.status <= 499) return false;
  }
  return true;
}

/** The text of the global error message, or null when this failure is never shown that way. */
export function globalErrorMessage(
  error: unknown,
  meta: GlobalErrorMeta | undefined,
): string | null {
  if (meta?.suppressGlobalError) return null;
  if (isCancelledError(error)) return null;
  if (isApiError(error) && (error.status === 401 || error.code === 'REQUEST_ABORTED')) return null;
  const message = error instanceof Error ? error.message.trim() : '';
  return message || FALLBACK_FAILURE_MESSAGE;
}

export function createQueryClient({ notifyError }: QueryClientOptions): QueryClient {
  const report = (error: unknown, meta: GlobalErrorMeta | undefined) => {
    const message = globalErrorMessage(error, meta);
    if (message !== null) notifyError(message);
  };
  return new QueryClient({
    queryCache: new QueryCache({ onError: (error, query) => report(error, query.meta) }),
    mutationCache: new MutationCache({
      onError: (error, _variables, _context, mutation) => report(error, mutation.meta),
    }),
    defaultOptions: {
      queries: {
        staleTime: FRESH_FOR_MS,
        refetchOnWindowFocus: false,
        retry: shouldRetryRead,
      },
      mutations: { retry: false },
    },
  });
}
