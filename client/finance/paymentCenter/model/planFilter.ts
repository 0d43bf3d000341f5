// The filters of the plan and binding lists.
import { putChoice, putText, type AppliedQuery } from '@/core/list';

export interface PlanFilter {
  keyword: string;
  status: string;
}

export const DEFAULT_PLAN_FILTER: PlanFilter = { keyword: '', status: 'ALL' };

export function applyPlanFilter(filter: PlanFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'status', filter.status);
  return query;
}

export interface BindingFilter {
  keyword: string;
  planId: string;
}

export const DEFAULT_BINDING_FILTER: BindingFilter = { keyword: '', planId: 'ALL' };

export function applyBindingFilter(filter: BindingFilter): AppliedQuery {
  const query: Record<string, string> = {};
  putText(query, 'keyword', filter.keyword);
  putChoice(query, 'planId', filter.planId);
  return query;
}
