// The working copy of one domain: what changed, what fails, and whether it may be saved.
import {
  changedKeys,
  validateDomain,
  type JsonValue,
  type Settings,
} from '../../configuration-schema';

export interface EditorState {
  working: Record<string, JsonValue>;
  /** Typed text that does not convert, by field key (list items by "key[index]"). */
  editErrors: Readonly<Record<string, string>>;
  reason: string;
  /** Bumped to reset every input to the working copy. */
  generation: number;
}

export function freshState(settings: Settings, generation: number): EditorState {
  return { working: structuredClone({ ...settings }), editErrors: {}, reason: '', generation };
}

/** The field key an edit error belongs to ("levels[2]" → "levels"). */
export const fieldOfEditKey = (editKey: string) => editKey.replace(/\[\d+\]$/, '');

/** validateDomain over the working copy, with each field's edit error in place of its own. */
export function editorErrors(code: string, state: EditorState): Record<string, string> {
  const errors = validateDomain(code, state.working);
  for (const [editKey, text] of Object.entries(state.editErrors)) {
    errors[fieldOfEditKey(editKey)] = text;
  }
  return errors;
}

export function editorChanges(loaded: Settings, state: EditorState): Record<string, JsonValue> {
  return changedKeys(loaded, state.working);
}

export type SaveCheck = { ok: true } | { ok: false; kind: 'warning' | 'info'; text: string };

/** The checks of "保存", in order: errors, then no change, then a blank reason. */
export function saveCheck(errorCount: number, changeCount: number, reason: string): SaveCheck {
  if (errorCount > 0) return { ok: false, kind: 'warning', text: '请先修正表单中标记的参数错误' };
  if (changeCount === 0) return { ok: false, kind: 'info', text: '当前没有需要保存的修改' };
  if (reason.trim() === '') return { ok: false, kind: 'warning', text: '请填写本次修改原因' };
  return { ok: true };
}

/** The footer's status: "已修改 n 项" or "有未完成的输入", then "，n 项有误". */
export function footerStatus(changeCount: number, errorCount: number): string {
  const base = changeCount > 0 ? `已修改 ${changeCount} 项` : '有未完成的输入';
  return errorCount > 0 ? `${base}，${errorCount} 项有误` : base;
}

/**
 * The ticked values of a choice list, keeping the loaded order: untick and tick again gives the
 * loaded list back, so it is no change.
 */
export function tickedValues(
  loaded: readonly string[],
  current: readonly string[],
  allowed: readonly string[],
  value: string,
  ticked: boolean,
): string[] {
  const chosen = new Set(current);
  if (ticked) chosen.add(value);
  else chosen.delete(value);
  const kept = loaded.filter((v) => chosen.has(v));
  const added = [...current, ...allowed].filter(
    (v, i, all) => chosen.has(v) && !loaded.includes(v) && all.indexOf(v) === i,
  );
  return [...kept, ...added];
}
