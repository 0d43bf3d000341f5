// The material list's filter and the query it puts in force.
import type { AppliedQuery } from '@/core/list';

export const GRID_PAGE_SIZE = 16;
export const LIST_PAGE_SIZE = 20;

export interface MaterialFilter {
  query: string;
  kind: string; // "ALL" or a kind
  status: string; // ACTIVE | ARCHIVED
  folderId: string; // "" for every folder, "ROOT" for uncategorised
  tag: string;
}

export const DEFAULT_MATERIAL_FILTER: MaterialFilter = {
  query: '',
  kind: 'ALL',
  status: 'ACTIVE',
  folderId: '',
  tag: '',
};

export function applyMaterialFilter(filter: MaterialFilter): AppliedQuery {
  const query: Record<string, string> = { status: filter.status };
  if (filter.folderId) query.folderId = filter.folderId;
  if (filter.kind !== 'ALL') query.kind = filter.kind;
  if (filter.query.trim()) query.query = filter.query.trim();
  if (filter.tag) query.tags = filter.tag;
  return query;
}
