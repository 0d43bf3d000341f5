// Operator reasons of state-changing commands: trimmed, with bounds per use.

export const REASON_MIN = 5;
export const REASON_MAX = 3000;

/** What is wrong with a reason: nothing typed, too short or too long (after trimming). */
export type ReasonProblem = 'blank' | 'short' | 'long';

export function reasonProblem(
  text: string,
  min: number = REASON_MIN,
  max: number = REASON_MAX,
): ReasonProblem | null {
  const length = [...text.trim()].length;
  if (length === 0) return 'blank';
  if (length < min) return 'short';
  if (length > max) return 'long';
  return null;
}

/**
 * The usual text for a problem of the reason called `subject` ("删除原因" …), shown under the
 * field. A blank field only keeps the confirm button disabled, so it has no text.
 */
export function reasonProblemText(
  problem: ReasonProblem | null,
  subject: string,
  min: number = REASON_MIN,
  max: number = REASON_MAX,
): string | null {
  if (problem === 'short') return `${subject}至少填写 ${min} 个字`;
  if (problem === 'long') return `${subject}不能超过 ${max} 个字`;
  return null;
}
