import { DictionaryCache } from './cache';
import { fetchDictionariesFromApi } from './remote';

/** The window's one dictionary cache. */
export const sharedDictionaries = new DictionaryCache({ fetcher: fetchDictionariesFromApi });

/** The cached dictionary whose code equals the trimmed, upper-cased argument, or undefined. */
export function dictionary(code: string) {
  return sharedDictionaries.dictionary(code);
}
