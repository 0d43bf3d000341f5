import { DictionaryCache } from './cache';
import { loadAllDictionaries } from './loader';
import { fetchDictionariesFromApi } from './remote';

/** The window's one dictionary cache. */
export const sharedDictionaries = new DictionaryCache({ fetcher: fetchDictionariesFromApi });

/** The cached dictionary whose code equals the trimmed, upper-cased argument, or undefined. */
export function dictionary(code: string) {
  return sharedDictionaries.dictionary(code);
}

/** Every known dictionary read from the Admin API (the sign-in window's hand-over load). */
export function loadAllDictionariesFromApi(signal?: AbortSignal) {
  return loadAllDictionaries(signal, fetchDictionariesFromApi);
}
