import { useId, useState } from 'react';
import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { inputClass } from './controls';

export interface Choice {
  id: string;
  label: string;
  detail?: string;
  /** Indent level (18 px each). */
  depth?: number;
  /** Can be unticked when chosen, never newly ticked. */
  disabled?: boolean;
  /** Searched besides label and detail. */
  searchText?: string;
}

export interface ChoicePickerProps {
  label: string;
  items: readonly Choice[];
  selected: readonly string[];
  onChange: (next: string[]) => void;
  filterPlaceholder: string;
  emptyText: string;
  noMatchText: string;
  disabled?: boolean;
}

export const choiceMatches = (choice: Choice, filter: string) => {
  const needle = filter.trim().toLowerCase();
  if (needle === '') return true;
  return [choice.label, choice.detail, choice.searchText]
    .filter(Boolean)
    .some((text) => String(text).toLowerCase().includes(needle));
};

/**
 * Every item the operator may tick, whether the filter shows it or not, plus the disabled ones
 * already chosen (they stay until unticked).
 */
export function selectAll(items: readonly Choice[], selected: readonly string[]): string[] {
  return items
    .filter((item) => !item.disabled || selected.includes(item.id))
    .map((item) => item.id);
}

/** A filterable multi-select list of checkboxes with "全选" and "清空". */
export function ChoicePicker({
  label,
  items,
  selected,
  onChange,
  filterPlaceholder,
  emptyText,
  noMatchText,
  disabled,
}: ChoicePickerProps) {
  const id = useId();
  const [filter, setFilter] = useState('');
  const shown = items.filter((item) => choiceMatches(item, filter));
  const toggle = (item: Choice, checked: boolean) => {
    if (checked) onChange([...selected, item.id]);
    else onChange(selected.filter((chosen) => chosen !== item.id));
  };
  return (
    <div role="group" aria-label={label} className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <input
          aria-label={filterPlaceholder}
          placeholder={filterPlaceholder}
          className={`${inputClass} flex-1`}
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
        <Button
          size="sm"
          variant="secondary"
          disabled={disabled}
          onClick={() => onChange(selectAll(items, selected))}
        >
          全选
        </Button>
        <Button size="sm" variant="secondary" disabled={disabled} onClick={() => onChange([])}>
          清空
        </Button>
      </div>
      <ul className="max-h-60 overflow-auto rounded border border-slate-200 p-1 dark:border-slate-700">
        {items.length === 0 ? (
          <li className={`p-2 text-xs ${mutedText}`}>{emptyText}</li>
        ) : shown.length === 0 ? (
          <li className={`p-2 text-xs ${mutedText}`}>{noMatchText}</li>
        ) : (
          shown.map((item) => {
            const checked = selected.includes(item.id);
            return (
              <li key={item.id} style={{ paddingLeft: (item.depth ?? 0) * 18 }}>
                <label
                  htmlFor={`${id}-${item.id}`}
                  className="flex cursor-pointer items-start gap-2 rounded px-1 py-1 text-sm hover:bg-slate-50 dark:hover:bg-slate-800"
                >
                  <input
                    id={`${id}-${item.id}`}
                    type="checkbox"
                    className="mt-0.5"
                    checked={checked}
                    disabled={disabled || (item.disabled && !checked)}
                    onChange={(event) => toggle(item, event.target.checked)}
                  />
                  <span className="flex flex-col">
                    <span>{item.label}</span>
                    {item.detail ? (
                      <span className={`text-xs ${mutedText}`}>{item.detail}</span>
                    ) : null}
                  </span>
                </label>
              </li>
            );
          })
        )}
      </ul>
    </div>
  );
}
