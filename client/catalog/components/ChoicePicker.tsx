import { X } from 'lucide-react';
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
  /**
   * A package's sales scope: nothing chosen means unrestricted, said by `noneText`; one button
   * toggles "全选"/"清空", "重置通用" clears, and the filter has its own clear button.
   */
  scope?: { noneText: string; noneHint?: string };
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
  scope,
}: ChoicePickerProps) {
  const id = useId();
  const [filter, setFilter] = useState('');
  const shown = items.filter((item) => choiceMatches(item, filter));
  const selectable = selectAll(items, selected);
  const allChosen = selectable.length > 0 && selectable.every((item) => selected.includes(item));
  const toggle = (item: Choice, checked: boolean) => {
    if (checked) onChange([...selected, item.id]);
    else onChange(selected.filter((chosen) => chosen !== item.id));
  };
  return (
    <div role="group" aria-label={label} className="flex flex-col gap-2">
      {scope ? (
        <span aria-hidden className="text-xs font-medium text-slate-700 dark:text-slate-200">
          {label}
        </span>
      ) : null}
      <div className="flex items-center gap-2">
        <input
          aria-label={filterPlaceholder}
          placeholder={filterPlaceholder}
          className={`${inputClass} flex-1`}
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
        {scope && filter ? (
          <button
            type="button"
            aria-label="清除搜索关键字"
            onClick={() => setFilter('')}
            className={`rounded p-1 ${mutedText} hover:text-slate-700 dark:hover:text-slate-200`}
          >
            <X aria-hidden className="h-3.5 w-3.5" />
          </button>
        ) : null}
        {scope ? (
          <>
            <Button
              size="sm"
              variant="secondary"
              disabled={disabled || selectable.length === 0}
              onClick={() => onChange(allChosen ? [] : selectable)}
            >
              {allChosen ? '清空' : '全选'}
            </Button>
            <Button
              size="sm"
              variant="secondary"
              disabled={disabled || selected.length === 0}
              onClick={() => onChange([])}
            >
              重置通用
            </Button>
          </>
        ) : (
          <>
            <Button
              size="sm"
              variant="secondary"
              disabled={disabled}
              onClick={() => onChange(selectable)}
            >
              全选
            </Button>
            <Button size="sm" variant="secondary" disabled={disabled} onClick={() => onChange([])}>
              清空
            </Button>
          </>
        )}
      </div>
      {scope && selected.length === 0 ? (
        <div className="text-xs">
          <span className="font-medium">{scope.noneText}</span>
          {scope.noneHint ? <p className={mutedText}>{scope.noneHint}</p> : null}
        </div>
      ) : null}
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
