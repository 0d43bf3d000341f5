import { isApiError } from '@/core/api';
import { sharedDictionaries } from '@/core/dictionaries';
import { useCommand } from '@/core/command';
import { logDiagnostic } from '@/core/diagnostics';
import { dictionaryKeys } from './api';

/**
 * A dictionary change: a version conflict reloads everything with a warning; a success reloads
 * the list, the detail and the window's label dictionaries, so new labels show at once.
 */
export function useDictionaryCommand<TInput, TResult>(spec: {
  send: (input: TInput, idempotencyKey: string) => Promise<TResult>;
  successText: string;
  onSuccess?: (result: TResult, input: TInput) => void;
  onConflict?: () => void;
}) {
  return useCommand({
    send: async (input: TInput, key: string) => {
      try {
        return await spec.send(input, key);
      } catch (error) {
        if (isConflict(error)) spec.onConflict?.();
        throw error;
      }
    },
    invalidates: [dictionaryKeys.all],
    conflict: {
      codes: ['DICTIONARY_VERSION_CONFLICT'],
      reread: [dictionaryKeys.all],
      text: '检测到字典版本已被更新，已自动刷新至最新数据',
      tone: 'warning',
    },
    failureText: '字典操作失败',
    successText: spec.successText,
    onSuccess: (result, input) => {
      sharedDictionaries.reload().catch((error: unknown) => logDiagnostic('dictionaries', error));
      spec.onSuccess?.(result, input);
    },
  });
}

const isConflict = (error: unknown) =>
  isApiError(error) && error.code === 'DICTIONARY_VERSION_CONFLICT';
