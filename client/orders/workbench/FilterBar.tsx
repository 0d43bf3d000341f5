import type { ReactNode, Ref } from 'react';
import { DateRangePicker, INVALID_RANGE_TEXT } from '@/core/datepicker';
import { Button } from '@/core/ui';
import type { TimeRange } from './useWorkbenchFilter';

export const fieldClass =
  'h-8 w-full rounded-md border border-slate-300 bg-white px-2 text-sm outline-none focus:border-blue-500 focus:ring-2 focus:ring-blue-500/20 dark:border-slate-600 dark:bg-slate-900';

export function Field({
  label,
  htmlFor,
  children,
}: {
  label: string;
  htmlFor?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex min-w-[170px] flex-1 flex-col gap-1">
      <label htmlFor={htmlFor} className="text-xs text-slate-500 dark:text-slate-400">
        {label}
      </label>
      {children}
    </div>
  );
}

/** The filter fields holding typed text. */
export type TextKey<F> = { [K in keyof F]: F[K] extends string ? K : never }[keyof F] & string;

export interface TextFieldSpec<F> {
  key: TextKey<F>;
  label: string;
  placeholder?: string;
}

/** The typed fields of a view, in order; the view trims them when the filter is applied. */
export function TextFilters<F>({
  idPrefix,
  fields,
  values,
  onChange,
  focusField,
}: {
  idPrefix: string;
  fields: readonly TextFieldSpec<F>[];
  values: F;
  onChange: (key: TextKey<F>, value: string) => void;
  /** A field the view moves the keyboard focus to. */
  focusField?: { key: TextKey<F>; ref: Ref<HTMLInputElement> };
}) {
  return fields.map(({ key, label, placeholder }) => (
    <Field key={key} label={label} htmlFor={`${idPrefix}-${key}`}>
      <input
        id={`${idPrefix}-${key}`}
        ref={focusField?.key === key ? focusField.ref : undefined}
        className={fieldClass}
        placeholder={placeholder}
        value={String(values[key])}
        onChange={(event) => onChange(key, event.target.value)}
      />
    </Field>
  ));
}

/** The creation-time range of a view, marked invalid while its start lies after its end. */
export function CreatedRangeFilter({
  label,
  startLabel,
  endLabel,
  field: { from, to, invalid, onChange },
  showInvalidText = false,
}: {
  label: string;
  startLabel: string;
  endLabel: string;
  field: TimeRange & { invalid: boolean; onChange: (range: TimeRange) => void };
  /** Views that block "查询" on a reversed range say so under the field. */
  showInvalidText?: boolean;
}) {
  return (
    <Field label={label}>
      <DateRangePicker
        withTime
        startLabel={startLabel}
        endLabel={endLabel}
        invalid={invalid}
        value={{ start: from, end: to }}
        onChange={(range) => onChange({ from: range.start, to: range.end })}
      />
      {showInvalidText && invalid ? (
        <p className="text-xs text-rose-600">{INVALID_RANGE_TEXT}</p>
      ) : null}
    </Field>
  );
}

/** The filter form of a view with its "查询" and "重置"; both wait while the list is read. */
export function FilterBar({
  busy,
  submitDisabled = false,
  onSubmit,
  onReset,
  children,
}: {
  busy: boolean;
  submitDisabled?: boolean;
  onSubmit: () => void;
  onReset: () => void;
  children: ReactNode;
}) {
  return (
    <form
      className="flex flex-wrap items-end gap-3 border-b border-slate-100 p-3 dark:border-slate-800"
      onSubmit={(event) => {
        event.preventDefault();
        if (!busy && !submitDisabled) onSubmit();
      }}
    >
      {children}
      <div className="flex gap-2">
        <Button type="submit" disabled={busy || submitDisabled}>
          查询
        </Button>
        <Button type="button" variant="secondary" disabled={busy} onClick={onReset}>
          重置
        </Button>
      </div>
    </form>
  );
}
