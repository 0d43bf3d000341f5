import { request } from '../api/request';
import { readDictionariesReply } from './loader';
import type { LabelDictionary } from './types';

/** GET the business-semantics dictionaries of the given codes from the Admin API. */
export async function fetchDictionariesFromApi(
  codes: readonly string[],
  signal?: AbortSignal,
): Promise<LabelDictionary[]> {
  const reply = await request('businessSemanticsDictionaries', {
    query: { codes: codes.join(',') },
    encryption: 'auto',
    signal,
  });
  return readDictionariesReply(reply);
}
