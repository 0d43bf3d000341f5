// The audit log operations and the key its pages are cached under.
import { requestReply } from '@/core/api';
import { listFetcher, type AppliedQuery } from '@/core/list';
import type { JsonValue } from './model/auditDifference';

export interface AuditRecord {
  auditNo: string;
  occurredAt: string;
  actorType: string;
  actorNameSnapshot: string;
  module: string;
  action: string;
  actionLabel: string | null;
  targetType: string;
  targetTypeLabel: string | null;
  targetBusinessNo: string | null;
  targetDocumentId: string | null;
  reason: string | null;
  requestId: string | null;
  beforeSummary: JsonValue;
  afterSummary: JsonValue;
}

export const auditKeys = {
  all: ['auditLogs'] as const,
  list: ['auditLogs', 'list'] as const,
};

export const fetchAuditLogs = listFetcher<AuditRecord>('auditLogsList');

const EXPORT_TIMEOUT_MS = 60_000;

export async function exportAuditLogs(query: AppliedQuery): Promise<Blob> {
  const reply = await requestReply<Blob>('auditLogsExport', {
    query,
    encryption: 'auto',
    responseType: 'blob',
    timeout: EXPORT_TIMEOUT_MS,
  });
  return reply.body;
}
