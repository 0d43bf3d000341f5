export {
  DICTIONARY_FRESH_MS,
  DictionaryCache,
  type DictionarySnapshot,
  type DictionaryStatus,
} from './cache';
export { KNOWN_DICTIONARY_CODES, normaliseDictionaryCodes } from './codes';
export {
  DictionaryBadge,
  useDictionaries,
  useDictionary,
  type DictionaryBadgeProps,
} from './hooks';
export { loadAllDictionaries, loadDictionaries, type DictionaryFetcher } from './loader';
export { badgeColors, item, label, options, type BadgeColors } from './lookup';
export { fetchDictionariesFromApi } from './remote';
export { dictionary, loadAllDictionariesFromApi, sharedDictionaries } from './shared';
export type { DictionaryOption, LabelDictionary, LabelDictionaryItem } from './types';
