// The configuration center's operations and the keys their reads are cached under.
import { request, requestPage, type PagedResult } from '@/core/api';
import type { PageFetcher } from '@/core/list';
import type { JsonValue } from '../configuration-schema';

/** A domain as the server holds it. */
export interface DomainRecord {
  domainCode?: string;
  name: string;
  description: string;
  schemaVersion: number;
  version: number;
  updatedAtBusiness: string | null;
  updatedByNameSnapshot: string | null;
  settings: Record<string, JsonValue>;
}

export interface HistoryEntry {
  historyNo: string;
  domainCode: string;
  version: number;
  schemaVersion: number;
  updatedByNameSnapshot: string | null;
  updatedByAdminId: string | null;
  updatedAtBusiness: string;
  settings: Record<string, JsonValue>;
}

export interface DependencyState {
  status: string;
  configured?: boolean;
}

export interface ReadinessReport {
  checkedAt: string;
  overallReady: boolean;
  dependencies: Record<string, DependencyState>;
}

export const configurationKeys = {
  all: ['configuration'] as const,
  domain: (code: string) => ['configuration', 'configuration-domain', code] as const,
  domains: ['configuration', 'domains'] as const,
  history: ['configuration', 'history'] as const,
  readiness: ['configuration', 'readiness'] as const,
};

export async function fetchDomain(code: string, signal?: AbortSignal): Promise<DomainRecord> {
  const reply = await request<{ data: DomainRecord }>('configurationGetDomain', {
    params: { code },
    encryption: 'required',
    signal,
  });
  return reply.data;
}

export async function fetchDomains(signal?: AbortSignal): Promise<DomainRecord[]> {
  const reply = await request<{ data: { items: DomainRecord[] } }>('configurationGetDomains', {
    encryption: 'required',
    signal,
  });
  return reply.data.items;
}

export async function fetchReadiness(signal?: AbortSignal): Promise<ReadinessReport> {
  const reply = await request<{ data: ReadinessReport }>('configurationGetReadiness', {
    encryption: 'required',
    signal,
  });
  return reply.data;
}

/** History of every accessible domain, or of the one the applied filter names. */
export const fetchHistory: PageFetcher<HistoryEntry> = (query, paging, signal) => {
  const { domainCode, ...rest } = query;
  const common = { query: { ...rest, ...paging }, encryption: 'required' as const, signal };
  if (typeof domainCode === 'string' && domainCode !== '') {
    return requestPage<HistoryEntry>('configurationGetDomainHistory', {
      ...common,
      params: { code: domainCode },
    });
  }
  return requestPage<HistoryEntry>('configurationGetHistory', common);
};

export type HistoryPage = PagedResult<HistoryEntry>;

export interface DomainSave {
  code: string;
  expectedVersion: number;
  reason: string;
  changes: Record<string, JsonValue>;
}

export async function saveDomain(save: DomainSave, idempotencyKey: string): Promise<DomainRecord> {
  const reply = await request<{ data: DomainRecord }>('configurationPatchDomain', {
    params: { code: save.code },
    body: { expectedVersion: save.expectedVersion, reason: save.reason, changes: save.changes },
    idempotencyKey,
    encryption: 'required',
  });
  return reply.data;
}
