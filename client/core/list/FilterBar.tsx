import type { ReactNode, Ref } from 'react';
import { DateRangePicker, INVALID_RANGE_TEXT } from '@/core/datepicker';
import { Button, Select, type SelectOption } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { rangeReversed } from './appliedQuery';

/** The filter fields holding text (typed text, a select's value, a picker's value). */
export type TextKey<F> = { [K in keyof F]: F[K] extends string ? K : never }[keyof F] & string;

export type FilterField<F> =
  | { kind: 'text'; key: TextKey<F>; label: string; placeholder?: string }
  | {
      kind: 'select';
      key: TextKey<F>;
      label: string;
      /** The field's own values; the first one stands when the choice is cleared. */
      options: readonly SelectOption[];
      searchable?: boolean;
      /** The choice can be cleared to "" (shown as the placeholder). */
      clearable?: boolean;
      placeholder?: string;
    }
  | {
      kind: 'dateRange';
      from: TextKey<F>;
      to: TextKey<F>;
      label: string;
      startLabel: string;
      endLabel: string;
      withTime?: boolean;
    };

/** What the bar needs of a paged list. */
export interface FilterState<F> {
  edited: F;
  set: <K extends keyof F>(field: K, value: F[K]) => void;
  busy: boolean;
  submit: () => void;
  reset: () => void;
}

export interface FilterBarProps<F> {
  list: FilterState<F>;
  fields: readonly FilterField<F>[];
  /** Makes the ids of the fields unique on the screen. */
  idPrefix: string;
  /** A typed field the screen moves the keyboard focus to. */
  focus?: { key: TextKey<F>; ref: Ref<HTMLInputElement> };
  /**
   * A reversed range on "查询": the screen's warning, and nothing is read. Without it the range
   * says so under the field and "查询" stays disabled.
   */
  onInvalidRange?: () => void;
  /** Fields of the screen's own beyond the kinds above. */
  children?: ReactNode;
  /** The whole bar waits (the screen holds unsaved work that a new read would drop). */
  disabled?: boolean;
  /** Accessible names of "查询" and "重置" where a screen names them more precisely. */
  buttonNames?: { submit?: string; reset?: string };
}

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;

function FieldBox({
  label,
  htmlFor,
  children,
}: {
  label?: string;
  htmlFor?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex min-w-[170px] flex-1 flex-col gap-1">
      {label ? (
        <label htmlFor={htmlFor} className={`text-xs ${mutedText}`}>
          {label}
        </label>
      ) : null}
      {children}
    </div>
  );
}

/** A list's filter form: its fields, then "查询" and "重置", both waiting while the list reads. */
export function FilterBar<F>({
  list,
  fields,
  idPrefix,
  focus,
  onInvalidRange,
  children,
  disabled = false,
  buttonNames,
}: FilterBarProps<F>) {
  const { edited, set } = list;
  const busy = list.busy || disabled;
  const text = (key: TextKey<F>) => String(edited[key] ?? '');
  const reversed = fields.some(
    (field) => field.kind === 'dateRange' && rangeReversed(text(field.from), text(field.to)),
  );
  const blocked = reversed && !onInvalidRange;
  // Text fields hold strings by their key type; the cast only restates that.
  const setText = (key: TextKey<F>, value: string) => set(key, value as F[TextKey<F>]);

  return (
    <form
      className="flex flex-wrap items-end gap-3 border-b border-slate-100 p-3 dark:border-slate-800"
      onSubmit={(event) => {
        event.preventDefault();
        if (busy || blocked) return;
        if (reversed) onInvalidRange?.();
        else list.submit();
      }}
    >
      {fields.map((field) => {
        if (field.kind === 'text') {
          const id = `${idPrefix}-${field.key}`;
          return (
            <FieldBox key={field.key} label={field.label} htmlFor={id}>
              <input
                id={id}
                ref={focus?.key === field.key ? focus.ref : undefined}
                className={inputClass}
                placeholder={field.placeholder}
                value={text(field.key)}
                disabled={disabled}
                onChange={(event) => setText(field.key, event.target.value)}
              />
            </FieldBox>
          );
        }
        if (field.kind === 'select') {
          return (
            <FieldBox key={field.key} label={field.label}>
              <Select
                aria-label={field.label}
                searchable={field.searchable}
                clearable={field.clearable}
                placeholder={field.placeholder}
                options={field.options}
                disabled={disabled}
                value={text(field.key)}
                onChange={(value) =>
                  setText(
                    field.key,
                    value ?? (field.clearable ? '' : (field.options[0]?.value ?? '')),
                  )
                }
              />
            </FieldBox>
          );
        }
        const invalid = rangeReversed(text(field.from), text(field.to));
        return (
          <FieldBox key={`${field.from}-${field.to}`}>
            <DateRangePicker
              label={field.label}
              withTime={field.withTime ?? true}
              startLabel={field.startLabel}
              endLabel={field.endLabel}
              invalid={invalid}
              value={{ start: text(field.from), end: text(field.to) }}
              onChange={(range) => {
                setText(field.from, range.start);
                setText(field.to, range.end);
              }}
            />
            {invalid && !onInvalidRange ? (
              <p className="text-xs text-rose-600">{INVALID_RANGE_TEXT}</p>
            ) : null}
          </FieldBox>
        );
      })}
      {children}
      <div className="flex gap-2">
        <Button
          type="submit"
          variant="primary"
          disabled={busy || blocked}
          aria-label={buttonNames?.submit}
        >
          查询
        </Button>
        <Button
          type="button"
          variant="secondary"
          disabled={busy}
          aria-label={buttonNames?.reset}
          onClick={list.reset}
        >
          重置
        </Button>
      </div>
    </form>
  );
}

/** A labelled box for a screen's own filter field, aligned with the kit's fields. */
export { FieldBox as FilterFieldBox };
