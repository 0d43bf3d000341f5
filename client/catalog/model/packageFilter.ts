// The package list's filter: keyword over name and code, status and service type.
import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface PackageFilter {
  keyword: string;
  status: 'ALL' | 'ENABLED' | 'DISABLED';
  serviceTypeId: string;
}

export const DEFAULT_PACKAGE_FILTER: PackageFilter = {
  keyword: '',
  status: 'ALL',
  serviceTypeId: 'ALL',
};

export function applyPackageFilter(filter: PackageFilter): AppliedQuery {
  const query: AppliedQuery = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'status', filter.status);
  putChoice(query, 'serviceTypeId', filter.serviceTypeId);
  return query;
}

export const PACKAGE_PAGE_SIZE = 12;
