// The error message center's operations and the keys their reads are cached under.
import { request, requestPage, type PagedResult } from '@/core/api';
import type { AppliedQuery, Paging } from '@/core/list';

export interface ErrorType {
  type: string;
  name: string;
  description: string;
  total: number;
  customized: number;
}

export interface ErrorMessage {
  messageKey: string;
  code: string;
  httpStatus: number;
  type: string;
  defaultMessage: string;
  customMessage: string | null;
  effectiveMessage: string;
  customized: boolean;
  version: number;
  updatedAtBusiness: string | null;
  updatedByNameSnapshot: string | null;
  reason: string | null;
  allowedVariables: string[];
  requiredVariables: string[];
}

export interface HistoryEntry {
  historyNo: string;
  action: string;
  version: number;
  updatedByNameSnapshot: string;
  updatedAtBusiness: string;
  customMessage: string | null;
  defaultMessage: string;
  effectiveMessage: string;
  reason: string;
  requestId: string;
}

export const errorMessageKeys = {
  all: ['errorMessages'] as const,
  types: ['errorMessages', 'types'] as const,
  messages: (type: string) => ['errorMessages', 'messages', type] as const,
  message: (key: string) => ['errorMessages', 'message', key] as const,
  history: (key: string, page: number) => ['errorMessages', 'history', key, page] as const,
};

export async function fetchTypes(signal?: AbortSignal): Promise<ErrorType[]> {
  const reply = await request<{ data: { items: ErrorType[] } }>('errorMessageGetTypes', {
    encryption: 'auto',
    signal,
  });
  return reply.data.items;
}

export function fetchMessages(
  type: string,
  query: AppliedQuery,
  paging: Paging,
  signal?: AbortSignal,
): Promise<PagedResult<ErrorMessage>> {
  return requestPage<ErrorMessage>('errorMessageGetMessages', {
    params: { type },
    query: { ...query, ...paging },
    encryption: 'auto',
    signal,
  });
}

export async function fetchMessage(key: string, signal?: AbortSignal): Promise<ErrorMessage> {
  const reply = await request<{ data: ErrorMessage }>('errorMessageGet', {
    params: { key },
    encryption: 'auto',
    signal,
  });
  return reply.data;
}

export function fetchHistory(
  key: string,
  page: number,
  signal?: AbortSignal,
): Promise<PagedResult<HistoryEntry>> {
  return requestPage<HistoryEntry>('errorMessageGetHistory', {
    params: { key },
    query: { page, pageSize: 20 },
    encryption: 'auto',
    signal,
  });
}

export async function overrideMessage(
  input: { key: string; expectedVersion: number; customMessage: string; reason: string },
  idempotencyKey: string,
): Promise<ErrorMessage> {
  const reply = await request<{ data: ErrorMessage }>('errorMessagePatch', {
    params: { key: input.key },
    body: {
      expectedVersion: input.expectedVersion,
      customMessage: input.customMessage,
      reason: input.reason,
    },
    idempotencyKey,
    encryption: 'auto',
  });
  return reply.data;
}

export async function resetMessage(
  input: { key: string; expectedVersion: number; reason: string },
  idempotencyKey: string,
): Promise<ErrorMessage> {
  const reply = await request<{ data: ErrorMessage }>('errorMessageReset', {
    params: { key: input.key },
    body: { expectedVersion: input.expectedVersion, reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
  return reply.data;
}
