// The editor's left column: categories and their domains, and which domain opens first.
import type { PermissionSet } from '@/core/session';
import { canAccessDomain } from '../../configuration-permissions';

export interface NavDomain {
  code: string;
  /** The navigation's own label, shorter than the schema name. */
  label: string;
}

export interface NavCategory {
  id: string;
  label: string;
  domains: readonly NavDomain[];
}

export const NAV_CATEGORIES: readonly NavCategory[] = [
  {
    id: 'business-operations',
    label: '业务运营',
    domains: [
      { code: 'CATALOG', label: '商品目录' },
      { code: 'ORDER_FULFILLMENT', label: '订单履约' },
      { code: 'SERVICE_PROVIDER_REVIEW', label: '打手与评价' },
    ],
  },
  {
    id: 'capital-growth',
    label: '资金增长',
    domains: [
      { code: 'PAYMENT_SETTLEMENT', label: '支付与结算' },
      { code: 'REFERRAL_MARKETING', label: '推荐与营销' },
    ],
  },
  {
    id: 'security-content',
    label: '安全内容',
    domains: [
      { code: 'SECURITY_ACCOUNT', label: '账号安全' },
      { code: 'FILE_NOTIFICATION', label: '文件通知' },
      { code: 'COMMUNICATION_SUPPORT', label: '通讯客服' },
      { code: 'CONTENT_RISK', label: '内容风控' },
    ],
  },
  {
    id: 'system-governance',
    label: '系统治理',
    domains: [
      { code: 'OPERATIONS_GOVERNANCE', label: '运维治理' },
      { code: 'INFRASTRUCTURE', label: '基础设施' },
    ],
  },
];

const NAV_ORDER = NAV_CATEGORIES.flatMap((category) => category.domains.map((d) => d.code));

export function categoryOf(code: string): NavCategory | undefined {
  return NAV_CATEGORIES.find((category) => category.domains.some((d) => d.code === code));
}

export interface Selection {
  domain: string;
  expanded: readonly string[];
}

/** The first selection: the linked domain (with its category open), else the catalog. */
export function initialSelection(activeDomain: string | null): Selection {
  const linked = activeDomain ? categoryOf(activeDomain) : undefined;
  const expanded = ['business-operations'];
  if (!linked || !activeDomain) return { domain: 'CATALOG', expanded };
  return {
    domain: activeDomain,
    expanded: linked.id === expanded[0] ? expanded : [...expanded, linked.id],
  };
}

/**
 * Once permissions are known: an inaccessible selection moves to the first accessible domain
 * in navigation order, and its category opens. Null when nothing is accessible.
 */
export function accessibleSelection(
  selection: Selection,
  permissions: PermissionSet,
): Selection | null {
  if (canAccessDomain(permissions, selection.domain)) return selection;
  const first = NAV_ORDER.find((code) => canAccessDomain(permissions, code));
  if (!first) return null;
  const category = categoryOf(first)!.id;
  const expanded = selection.expanded.includes(category)
    ? selection.expanded
    : [...selection.expanded, category];
  return { domain: first, expanded };
}
