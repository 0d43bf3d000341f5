import { sharedDictionaries } from '@/core/dictionaries';
import { useCommand } from '@/core/command';
import { logDiagnostic } from '@/core/diagnostics';
import { dictionaryKeys } from './api';

/**
 * A dictionary change: a version conflict reloads everything with a warning; a success reloads
 * the list, the detail and the window's label dictionaries, so new labels show at once.
 */
export function useDictionaryCommand<TInput, TResult>(definition: {
  send: (input: TInput, idempotencyKey: string) => Promise<TResult>;
  successText: string;
  onSuccess?: (result: TResult, input: TInput) => void;
  onConflict?: () => void;
}) {
  return useCommand({
    send: definition.send,
    invalidates: [dictionaryKeys.all],
    conflict: {
      codes: ['DICTIONARY_VERSION_CONFLICT'],
      reread: [dictionaryKeys.all],
      text: '检测到字典版本已被更新，已自动刷新至最新数据',
      tone: 'warning',
      // Other 409s (a refused status move) keep the dialog; only a stale version hands back.
      onConflict: (_input, code) => {
        if (code === 'DICTIONARY_VERSION_CONFLICT') definition.onConflict?.();
      },
    },
    failureText: '字典操作失败',
    successText: definition.successText,
    onSuccess: (result, input) => {
      sharedDictionaries.reload().catch((error: unknown) => logDiagnostic('dictionaries', error));
      definition.onSuccess?.(result, input);
    },
  });
}
