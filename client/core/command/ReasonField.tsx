import { useId } from 'react';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { REASON_MAX, REASON_MIN, reasonProblem, reasonProblemText } from './reason';

export interface ReasonFieldProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  /** Bounds of the trimmed text; 5 to 3000 unless the screen's rule says otherwise. */
  min?: number;
  max?: number;
  /** The reason's name in its problem text ("删除原因至少填写 5 个字"); the label when absent. */
  subject?: string;
  /** A screen-specific problem text, replacing the usual one. */
  problemText?: string | null;
  /** A muted line shown in the problem's place while there is none (what the text leads to). */
  hint?: string;
  disabled?: boolean;
  autoFocus?: boolean;
}

/** The reason text field of a command: counter of the trimmed text and the problem under it. */
export function ReasonField({
  label,
  value,
  onChange,
  placeholder,
  min = REASON_MIN,
  max = REASON_MAX,
  subject,
  problemText,
  hint,
  disabled,
  autoFocus,
}: ReasonFieldProps) {
  const id = useId();
  const length = [...value.trim()].length;
  const text =
    problemText !== undefined
      ? problemText
      : reasonProblemText(reasonProblem(value, min, max), subject ?? label, min, max);
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className={`text-xs ${mutedText}`}>
        {label}
      </label>
      <textarea
        id={id}
        className={`min-h-20 p-2 text-sm ${fieldSurface} ${focusRing}`}
        placeholder={placeholder}
        maxLength={max}
        value={value}
        disabled={disabled}
        autoFocus={autoFocus}
        aria-invalid={text ? true : undefined}
        aria-describedby={text ? `${id}-problem` : undefined}
        onChange={(event) => onChange(event.target.value)}
      />
      <div className="flex justify-between gap-2 text-xs">
        {text || !hint ? (
          <span id={`${id}-problem`} className="text-rose-600">
            {text}
          </span>
        ) : (
          <span className={mutedText}>{hint}</span>
        )}
        <span className={`tabular-nums ${mutedText}`}>
          {length} / {max}
        </span>
      </div>
    </div>
  );
}
