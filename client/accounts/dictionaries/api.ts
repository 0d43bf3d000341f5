// Dictionary administration: the operations and their cache keys.
import { request } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { DictionaryDefinition, DictionaryItem } from './model/types';

export const dictionaryKeys = {
  all: ['dictionaryAdmin'] as const,
  list: ['dictionaryAdmin', 'list'] as const,
  detail: (code: string) => ['dictionaryAdmin', 'detail', code] as const,
};

type Envelope<T> = { data: T };

export const fetchDictionaryPage = listFetcher<DictionaryDefinition>('dictionariesList');

export async function fetchDictionary(code: string, signal?: AbortSignal) {
  const envelope = await request<Envelope<DictionaryDefinition>>('dictionariesGet', {
    params: { code },
    encryption: 'auto',
    signal,
  });
  return envelope.data;
}

export interface DefinitionInput {
  code: string;
  name: string;
  description: string | null;
  audiences: string[];
  sortOrder: number;
  reason: string;
  /** Absent when creating. */
  update?: { status: string; expectedVersion: number };
}

export async function saveDefinition(input: DefinitionInput, idempotencyKey: string) {
  const common = {
    name: input.name,
    description: input.description,
    audiences: input.audiences,
    sortOrder: input.sortOrder,
    reason: input.reason,
  };
  const envelope = input.update
    ? await request<Envelope<DictionaryDefinition>>('dictionariesUpdate', {
        params: { code: input.code },
        body: { ...common, ...input.update },
        idempotencyKey,
        encryption: 'auto',
      })
    : await request<Envelope<DictionaryDefinition>>('dictionariesCreate', {
        body: { code: input.code, ...common },
        idempotencyKey,
        encryption: 'auto',
      });
  return envelope.data;
}

export interface ItemInput {
  code: string;
  value: string;
  label: string;
  description: string | null;
  color: string | null;
  extra: Record<string, unknown>;
  sortOrder: number;
  reason: string;
  /** The dictionary's version when creating, the item's when editing. */
  expectedVersion: number;
  creating: boolean;
}

export async function saveItem(input: ItemInput, idempotencyKey: string) {
  const body = {
    label: input.label,
    description: input.description,
    color: input.color,
    extra: input.extra,
    sortOrder: input.sortOrder,
    reason: input.reason,
    expectedVersion: input.expectedVersion,
  };
  const envelope = input.creating
    ? await request<Envelope<DictionaryItem>>('dictionariesCreateItem', {
        params: { code: input.code },
        body: { value: input.value, ...body },
        idempotencyKey,
        encryption: 'auto',
      })
    : await request<Envelope<DictionaryItem>>('dictionariesUpdateItem', {
        params: { code: input.code, value: input.value },
        body,
        idempotencyKey,
        encryption: 'auto',
      });
  return envelope.data;
}

export async function setItemStatus(
  input: {
    code: string;
    value: string;
    status: 'ENABLED' | 'DISABLED';
    expectedVersion: number;
    reason: string;
  },
  idempotencyKey: string,
) {
  await request('dictionariesUpdateItemStatus', {
    params: { code: input.code, value: input.value },
    body: { status: input.status, expectedVersion: input.expectedVersion, reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function reorderItems(
  input: {
    code: string;
    items: { value: string; sortOrder: number }[];
    expectedVersion: number;
    reason: string;
  },
  idempotencyKey: string,
) {
  const envelope = await request<Envelope<DictionaryDefinition>>('dictionariesReorderItems', {
    params: { code: input.code },
    body: { items: input.items, expectedVersion: input.expectedVersion, reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
  return envelope.data;
}
