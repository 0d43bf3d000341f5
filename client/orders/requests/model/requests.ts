// Rules of the reassignment, change and collaboration request view.
import { putChoice, putText, putTime, type AppliedQuery } from '@/core/list';
import { has, type PermissionSet } from '@/core/session/permissions';
import type {
  CollaborationRequest,
  OwnerReassignmentRequest,
  ServiceProviderChangeRequest,
} from '../../model/types';

export type RequestTab = 'owner' | 'designated' | 'collaboration';

export const REQUEST_TABS: readonly { key: RequestTab; label: string; permission: string }[] = [
  { key: 'owner', label: '老板改派请求', permission: 'assignment.reassignment.manage' },
  { key: 'designated', label: '指定打手更换申请', permission: 'assignment.manage' },
  { key: 'collaboration', label: '协作打手申请', permission: 'assignment.manage' },
];

export const tabAllowed = (tab: RequestTab, permissions: PermissionSet) =>
  has(permissions, REQUEST_TABS.find((t) => t.key === tab)!.permission);

/** The tab shown: the chosen one, else its fallback; null when none is allowed. */
export function effectiveTab(chosen: RequestTab, permissions: PermissionSet): RequestTab | null {
  if (tabAllowed(chosen, permissions)) return chosen;
  const fallbacks: Record<RequestTab, RequestTab[]> = {
    owner: ['designated'],
    designated: ['owner'],
    collaboration: ['designated', 'owner'],
  };
  return fallbacks[chosen].find((tab) => tabAllowed(tab, permissions)) ?? null;
}

export interface OwnerFilter {
  orderNo: string;
  status: string;
}
export interface DesignatedFilter {
  orderNo: string;
  status: string;
  from: string;
  to: string;
}
export interface CollaborationFilter extends DesignatedFilter {
  requestType: string;
}

export const DEFAULT_OWNER_FILTER: OwnerFilter = { orderNo: '', status: 'PENDING' };
export const DEFAULT_DESIGNATED_FILTER: DesignatedFilter = {
  orderNo: '',
  status: 'PENDING_OWNER',
  from: '',
  to: '',
};
export const DEFAULT_COLLABORATION_FILTER: CollaborationFilter = {
  orderNo: '',
  requestType: 'ALL',
  status: 'PENDING_ADMIN_REVIEW',
  from: '',
  to: '',
};

/** The applied query keeps the trimmed order number; the fetcher resolves it to `orderId`. */
export function ownerQuery(f: OwnerFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'orderNo', f.orderNo);
  putChoice(q, 'status', f.status);
  return q;
}
export function designatedQuery(f: DesignatedFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'orderNo', f.orderNo);
  putChoice(q, 'status', f.status);
  putTime(q, 'from', f.from);
  putTime(q, 'to', f.to);
  return q;
}
export function collaborationQuery(f: CollaborationFilter): AppliedQuery {
  const q = { ...designatedQuery(f) } as Record<string, string>;
  putChoice(q, 'requestType', f.requestType);
  return q;
}

export const COLLABORATION_LABELS = {
  requestType: {
    ADD_COLLABORATOR: '新增协作打手',
    REMOVE_COLLABORATOR: '移除协作打手',
    ADJUST_SHARES: '调整结算比例',
  },
  status: {
    PENDING_INVITEE_RESPONSE: '待协作打手响应',
    PENDING_ADMIN_REVIEW: '待后台审核',
    APPLIED: '已生效',
    REJECTED: '已拒绝',
    TIMED_OUT: '已超时',
    CANCELLED: '已取消',
  },
  resolutionSource: { INVITEE: '受邀打手', ADMIN: '后台人员', REQUESTER: '申请人', SYSTEM: '系统' },
} as const;

export function collaborationLabel(
  field: keyof typeof COLLABORATION_LABELS,
  code: string | null | undefined,
): string {
  if (!code) return '—';
  return (COLLABORATION_LABELS[field] as Record<string, string>)[code] ?? code;
}

export type BadgeVariant = 'destructive' | 'secondary' | 'outline';

export function collaborationBadge(status: string): BadgeVariant {
  if (status === 'REJECTED' || status === 'TIMED_OUT' || status === 'CANCELLED') {
    return 'destructive';
  }
  return status === 'PENDING_ADMIN_REVIEW' ? 'secondary' : 'outline';
}

const RATE = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
/** Basis points as a percent with two decimals ("33.33%"). */
export const rateText = (bps: number) => `${RATE.format(bps / 100)}%`;

/** Usable approval: APPROVED and forced or not yet expired. */
export function approvalUsable(request: ServiceProviderChangeRequest, now: number): boolean {
  if (request.status !== 'APPROVED') return false;
  if (request.forcedAt) return true;
  const expires = request.expiresAt ? Date.parse(request.expiresAt) : Number.NaN;
  return Number.isFinite(expires) && expires > now;
}

/** The status badge of a change request: a lapsed approval reads "批准已失效". */
export function changeStatusBadge(
  request: ServiceProviderChangeRequest,
  now: number,
): { lapsed: true } | { lapsed: false; variant: BadgeVariant } {
  if (request.status === 'APPROVED' && !approvalUsable(request, now)) return { lapsed: true };
  if (request.status === 'PENDING_OWNER') return { lapsed: false, variant: 'secondary' };
  if (request.status === 'REJECTED' || request.status === 'EXPIRED') {
    return { lapsed: false, variant: 'destructive' };
  }
  return { lapsed: false, variant: 'outline' };
}

export function ownerActions(request: OwnerReassignmentRequest, permissions: PermissionSet) {
  const orderStatus = request.order?.status ?? '';
  return {
    review: request.status === 'PENDING' && has(permissions, 'assignment.reassignment.manage'),
    execute:
      request.status === 'APPROVED' &&
      (orderStatus === 'WAITING_START' || orderStatus === 'IN_PROGRESS') &&
      has(permissions, 'assignment.manage') &&
      has(permissions, 'order.read'),
  };
}

export function designatedActions(
  request: ServiceProviderChangeRequest,
  permissions: PermissionSet,
  now: number,
) {
  return {
    dispatch:
      has(permissions, 'assignment.manage') &&
      has(permissions, 'order.read') &&
      approvalUsable(request, now) &&
      request.order?.status === 'PENDING_ASSIGNMENT',
  };
}

export const canForce = (request: ServiceProviderChangeRequest, permissions: PermissionSet) =>
  has(permissions, 'assignment.change.force') &&
  (request.status === 'PENDING_OWNER' || request.status === 'EXPIRED');

/** "<name> <rate>" of up to the first three shares, or "未调整比例". */
export function sharesSummary(request: CollaborationRequest): string {
  const shares = request.collaborationShares ?? [];
  if (shares.length === 0) return '未调整比例';
  return shares
    .slice(0, 3)
    .map((s) => {
      const name =
        s.serviceProvider?.displayName || s.serviceProvider?.serviceProviderNo || '历史参与人';
      return `${name} ${rateText(s.rateBps)}`;
    })
    .join('，');
}

/** The create dialog's rules, first failing first. */
export function createChangeProblem(input: {
  orderNo: string;
  resolved: 'none' | 'reading' | 'failed' | 'ready';
  designated: boolean;
  orderStatus: string;
  candidates: 'loading' | 'failed' | 'ready';
  proposedId: string | null;
  proposedIsCandidate: boolean;
  reason: string;
}): string | null {
  if (!input.orderNo.trim()) return '请先输入订单编号';
  if (input.resolved === 'none') return '请先按订单编号读取订单';
  if (input.resolved === 'reading') return '正在读取订单最新版本';
  if (input.resolved === 'failed') return '订单读取失败，请核对订单编号';
  if (!input.designated) return '该订单没有老板指定打手，不能发起指定打手更换申请';
  if (!['PENDING_ASSIGNMENT', 'WAITING_START', 'IN_PROGRESS'].includes(input.orderStatus)) {
    return '当前订单状态不支持发起指定打手更换申请';
  }
  if (input.candidates === 'loading') return '正在读取可用打手';
  if (input.candidates === 'failed') return '可用打手读取失败';
  if (!input.proposedId) return '请选择拟更换的打手';
  if (!input.proposedIsCandidate) return '所选打手当前不符合该订单承接条件';
  if ([...input.reason.trim()].length < 5) return '申请原因至少填写 5 个字';
  return null;
}
