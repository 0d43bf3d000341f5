export interface LabelDictionaryItem {
  value: string;
  label: string;
  color?: string;
  description?: string;
  selectable: boolean;
}

export interface LabelDictionary {
  code: string;
  items: LabelDictionaryItem[];
}

/** One choice of a select control built from a dictionary. */
export interface DictionaryOption {
  value: string;
  label: string;
  description?: string;
  disabled?: boolean;
}
