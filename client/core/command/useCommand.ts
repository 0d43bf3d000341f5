import { useRef } from 'react';
import {
  isCancelledError,
  useMutation,
  useQueryClient,
  type QueryKey,
} from '@tanstack/react-query';
import { isApiError, newIdempotencyKey } from '@/core/api';
import { message } from '@/core/ui';

export interface CommandSpec<TInput, TResult> {
  /** Sends one submission; `input` is the request body the key belongs to. */
  send: (input: TInput, idempotencyKey: string) => Promise<TResult>;
  /** Query families whose cached reads go stale after the write (prefix keys). */
  invalidates?: readonly QueryKey[];
  /** The record changed under the operator: 409, or one of `codes`. */
  conflict?: {
    codes?: readonly string[];
    /** The record's reads, fetched again so the operator sees the current version. */
    reread: readonly QueryKey[];
    /** Shown instead of the server's message. */
    text?: string;
  };
  /** Shown when the failure carries no message of its own. */
  failureText: string;
  successText?: string | ((result: TResult, input: TInput) => string);
  onSuccess?: (result: TResult, input: TInput) => void;
}

export type CommandFailure = 'silent' | 'conflict' | 'failure';

/** How a failed write reaches the operator: a 401 ends the session, a cancel was asked for. */
export function classifyFailure(
  error: unknown,
  conflictCodes: readonly string[] = [],
): CommandFailure {
  if (isCancelledError(error)) return 'silent';
  if (isApiError(error)) {
    if (error.status === 401 || error.code === 'REQUEST_ABORTED') return 'silent';
    if (error.status === 409 || conflictCodes.includes(error.code)) return 'conflict';
  }
  return 'failure';
}

interface Submission {
  body: string;
  key: string;
}

/**
 * The key of a submission: the same body sent again after a failure is the same submission and
 * keeps its key; another body is a new one.
 */
export function submissionKey(previous: Submission | null, body: string): Submission {
  return previous?.body === body ? previous : { body, key: newIdempotencyKey() };
}

/**
 * One write command of a screen: idempotency key per submission, never retried, its failure
 * shown once (here, not by the global message), the affected reads marked stale.
 */
export function useCommand<TInput, TResult>(definition: CommandSpec<TInput, TResult>) {
  const queryClient = useQueryClient();
  const pending = useRef<Submission | null>(null);
  const mutation = useMutation({
    mutationFn: ({ input, key }: { input: TInput; key: string }) => definition.send(input, key),
    retry: false,
    meta: { suppressGlobalError: true },
  });

  const stale = (keys: readonly QueryKey[] = []) => {
    for (const queryKey of keys) void queryClient.invalidateQueries({ queryKey });
  };

  /** Runs the command; the result, or undefined when it failed (already shown). */
  const submit = async (input: TInput): Promise<TResult | undefined> => {
    const submission = submissionKey(pending.current, JSON.stringify(input));
    pending.current = submission;
    try {
      const result = await mutation.mutateAsync({ input, key: submission.key });
      pending.current = null;
      stale(definition.invalidates);
      const text =
        typeof definition.successText === 'function'
          ? definition.successText(result, input)
          : definition.successText;
      if (text) message.success(text);
      definition.onSuccess?.(result, input);
      return result;
    } catch (error) {
      const failure = classifyFailure(error, definition.conflict?.codes);
      if (failure === 'silent') return undefined;
      const ownText = error instanceof Error ? error.message.trim() : '';
      if (failure === 'conflict' && definition.conflict) {
        // The submission was refused for an old version: the next one is new.
        pending.current = null;
        stale([...definition.conflict.reread, ...(definition.invalidates ?? [])]);
        message.error(definition.conflict.text ?? (ownText || definition.failureText));
      } else {
        message.error(ownText || definition.failureText);
      }
      return undefined;
    }
  };

  return { submit, running: mutation.isPending, error: mutation.error, reset: mutation.reset };
}
