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
    /** HTTP statuses that mean the record moved on; 409 unless given (a rule refusal, 422, too). */
    statuses?: readonly number[];
    /** The record's reads, fetched again so the operator sees the current version. */
    reread: readonly QueryKey[];
    /** Shown instead of the server's message; per code when the codes mean different things. */
    text?: string | ((code: string) => string);
    /** A conflict is an error unless the screen names it a warning (the lists were refreshed). */
    tone?: 'error' | 'warning';
    /** What the dialog does next: close, or read its record again and stay. */
    onConflict?: (input: TInput, code: string) => void;
    /** Reads marked stale without being read now (the dialog keeps what the operator typed). */
    markStale?: readonly QueryKey[];
  };
  /** The text of a failure that is not a conflict, when the screen words it its own way. */
  failureMessage?: (error: unknown, ownText: string) => string | undefined;
  /** Shown when the failure carries no message of its own. */
  failureText: string;
  successText?: string | ((result: TResult, input: TInput) => string);
  onSuccess?: (result: TResult, input: TInput) => void;
  /**
   * What makes two submissions the same one: the target and the body it sends. The whole input
   * unless the input carries more than that (display-only fields).
   */
  fingerprint?: (input: TInput) => unknown;
  /**
   * Whether a failed submission keeps its key for a resubmission of the same body; always,
   * unless the screen's rule says which failures settle the request (a refusal is final, a
   * timeout is not).
   */
  keepKeyAfter?: (error: unknown) => boolean;
}

export type CommandFailure = 'silent' | 'conflict' | 'failure';

/** How a failed write reaches the operator: a 401 ends the session, a cancel was asked for. */
export function classifyFailure(
  error: unknown,
  conflictCodes: readonly string[] = [],
  conflictStatuses: readonly number[] = [409],
): CommandFailure {
  if (isCancelledError(error)) return 'silent';
  if (isApiError(error)) {
    if (error.status === 401 || error.code === 'REQUEST_ABORTED') return 'silent';
    if (conflictStatuses.includes(error.status) || conflictCodes.includes(error.code)) {
      return 'conflict';
    }
  }
  return 'failure';
}

interface Submission {
  body: string;
  key: string;
}

/**
 * A fingerprint of a value that does not depend on the order its object members were written
 * in, so a body rebuilt with the same content is recognised as the same submission.
 */
export function commandFingerprint(value: unknown): string {
  return JSON.stringify(value, (_key, member: unknown) => {
    if (member === null || typeof member !== 'object' || Array.isArray(member)) return member;
    const sorted: Record<string, unknown> = {};
    for (const name of Object.keys(member).sort()) {
      sorted[name] = (member as Record<string, unknown>)[name];
    }
    return sorted;
  });
}

/**
 * The key of a submission: the same fingerprint sent again after a failure is the same
 * submission and keeps its key (the Admin API recognises a retry after a lost reply); any
 * change is a new one.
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
    const fingerprint = commandFingerprint(
      definition.fingerprint ? definition.fingerprint(input) : input,
    );
    const submission = submissionKey(pending.current, fingerprint);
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
      const failure = classifyFailure(
        error,
        definition.conflict?.codes,
        definition.conflict?.statuses,
      );
      if (failure === 'silent') return undefined;
      const ownText = error instanceof Error ? error.message.trim() : '';
      if (failure === 'conflict' && definition.conflict) {
        // The submission was refused for an old version: the next one is new.
        pending.current = null;
        const { conflict } = definition;
        const code = isApiError(error) ? error.code : '';
        stale([...conflict.reread, ...(definition.invalidates ?? [])]);
        for (const queryKey of conflict.markStale ?? []) {
          void queryClient.invalidateQueries({ queryKey, refetchType: 'none' });
        }
        const own = typeof conflict.text === 'function' ? conflict.text(code) : conflict.text;
        const text = own ?? (ownText || definition.failureText);
        if (conflict.tone === 'warning') message.warning(text);
        else message.error(text);
        conflict.onConflict?.(input, code);
      } else {
        if (definition.keepKeyAfter && !definition.keepKeyAfter(error)) pending.current = null;
        message.error(
          definition.failureMessage?.(error, ownText) ?? (ownText || definition.failureText),
        );
      }
      return undefined;
    }
  };

  /** Drops the kept key: the next submission is a new one whatever its body (a dialog closed). */
  const forgetKey = () => {
    pending.current = null;
  };

  return {
    submit,
    forgetKey,
    running: mutation.isPending,
    error: mutation.error,
    reset: mutation.reset,
  };
}
