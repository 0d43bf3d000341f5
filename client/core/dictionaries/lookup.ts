import type { DictionaryOption, LabelDictionary, LabelDictionaryItem } from './types';

export function item(
  dictionary: LabelDictionary | undefined,
  value: string | null | undefined,
): LabelDictionaryItem | undefined {
  if (!dictionary || value === null || value === undefined || value === '') return undefined;
  return dictionary.items.find((entry) => entry.value === value);
}

/** The operator-facing text of a coded value; a value without a labelled item is shown as is. */
export function label(
  dictionary: LabelDictionary | undefined,
  value: string | null | undefined,
): string {
  if (value === null || value === undefined || value === '') return '';
  const found = item(dictionary, value);
  return found && found.label ? found.label : value;
}

/**
 * Select options for `values`, or for every selectable item in dictionary order when no values
 * are given. An existing item that is not selectable is offered disabled; an unknown value stays
 * enabled so a screen's fixed vocabulary still works before the server labels it.
 */
export function options(
  dictionary: LabelDictionary | undefined,
  values?: readonly string[],
  prepend: readonly DictionaryOption[] = [],
): DictionaryOption[] {
  const chosen =
    values && values.length > 0
      ? values
      : (dictionary?.items.filter((entry) => entry.selectable).map((entry) => entry.value) ?? []);
  const built = chosen.map((value): DictionaryOption => {
    const found = item(dictionary, value);
    const option: DictionaryOption = { value, label: label(dictionary, value) };
    if (found?.description) option.description = found.description;
    if (found && !found.selectable) option.disabled = true;
    return option;
  });
  return [...prepend, ...built];
}

export interface BadgeColors {
  color: string;
  backgroundColor: string;
  borderColor: string;
}

/** Tag colours of an item: the colour itself for the text, mixed 12 % and 35 % into transparency. */
export function badgeColors(color: string | undefined): BadgeColors | undefined {
  const base = color?.trim();
  if (!base) return undefined;
  return {
    color: base,
    backgroundColor: `color-mix(in srgb, ${base} 12%, transparent)`,
    borderColor: `color-mix(in srgb, ${base} 35%, transparent)`,
  };
}
