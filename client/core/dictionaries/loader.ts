import { ApiError, isApiError } from '../api/errors';
import { chunkCodes, KNOWN_DICTIONARY_CODES, normaliseDictionaryCodes } from './codes';
import type { LabelDictionary, LabelDictionaryItem } from './types';

/** Reads the dictionaries of the given (already normal) codes from the Admin API. */
export type DictionaryFetcher = (
  codes: readonly string[],
  signal?: AbortSignal,
) => Promise<LabelDictionary[]>;

const NOT_FOUND = 'DICTIONARY_NOT_FOUND';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The codes a "DICTIONARY_NOT_FOUND" error names in its details (`codes` and/or `code`). */
function namedMissingCodes(details: unknown): Set<string> {
  const named: string[] = [];
  if (isRecord(details)) {
    if (Array.isArray(details.codes)) {
      for (const code of details.codes) if (typeof code === 'string') named.push(code);
    }
    if (typeof details.code === 'string') named.push(details.code);
  }
  return new Set(normaliseDictionaryCodes(named));
}

/**
 * Loads one chunk. When the server says some codes do not exist, those are dropped and the rest
 * asked for again, so one retired dictionary cannot blank the labels of its whole chunk.
 */
export async function loadDictionaries(
  codes: Iterable<string>,
  signal: AbortSignal | undefined,
  fetcher: DictionaryFetcher,
): Promise<LabelDictionary[]> {
  let remaining = normaliseDictionaryCodes(codes);
  for (;;) {
    if (remaining.length === 0) return [];
    try {
      return await fetcher(remaining, signal);
    } catch (error) {
      if (!isApiError(error) || error.code !== NOT_FOUND) throw error;
      const missing = namedMissingCodes(error.details);
      const rest = remaining.filter((code) => !missing.has(code));
      if (rest.length === remaining.length) throw error;
      remaining = rest;
    }
  }
}

/** All known dictionaries: chunks of 50 read in parallel, joined in chunk order. */
export async function loadAllDictionaries(
  signal: AbortSignal | undefined,
  fetcher: DictionaryFetcher,
  codes: readonly string[] = KNOWN_DICTIONARY_CODES,
): Promise<LabelDictionary[]> {
  const chunks = chunkCodes(normaliseDictionaryCodes(codes));
  const results = await Promise.all(
    chunks.map((chunk) => loadDictionaries(chunk, signal, fetcher)),
  );
  return results.flat();
}

const REPLY_INVALID_MESSAGE = '字典数据格式无效';

function invalidReply(): ApiError {
  return new ApiError({
    status: 0,
    code: 'DICTIONARY_REPLY_INVALID',
    message: REPLY_INVALID_MESSAGE,
  });
}

function readItem(raw: unknown): LabelDictionaryItem {
  if (!isRecord(raw) || typeof raw.value !== 'string') throw invalidReply();
  const entry: LabelDictionaryItem = {
    value: raw.value,
    label: typeof raw.label === 'string' ? raw.label : '',
    selectable: raw.selectable === true,
  };
  if (typeof raw.color === 'string' && raw.color.trim()) entry.color = raw.color.trim();
  if (typeof raw.description === 'string' && raw.description) entry.description = raw.description;
  return entry;
}

/** The `dictionaries` list inside the reply envelope's `data`, checked field by field. */
export function readDictionariesReply(envelope: unknown): LabelDictionary[] {
  const data = isRecord(envelope) ? envelope.data : undefined;
  const list = isRecord(data) ? data.dictionaries : undefined;
  if (!Array.isArray(list)) throw invalidReply();
  return list.map((raw): LabelDictionary => {
    if (!isRecord(raw) || typeof raw.code !== 'string' || !Array.isArray(raw.items)) {
      throw invalidReply();
    }
    return { code: raw.code.trim().toUpperCase(), items: raw.items.map(readItem) };
  });
}
