import { putText, putTime, type AppliedQuery } from '@/core/list';

export interface AuditFilter {
  actor: string;
  module: string;
  targetBusinessNo: string;
  from: string;
  to: string;
}

export const DEFAULT_AUDIT_FILTER: AuditFilter = {
  actor: '',
  module: '',
  targetBusinessNo: '',
  from: '',
  to: '',
};

export function applyAuditFilter(filter: AuditFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'actor', filter.actor);
  putText(query, 'module', filter.module);
  putText(query, 'targetBusinessNo', filter.targetBusinessNo);
  putTime(query, 'from', filter.from);
  putTime(query, 'to', filter.to);
  return query;
}
