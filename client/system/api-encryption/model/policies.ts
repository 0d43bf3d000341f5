// What the encryption policy screen computes over the full list it reads: counters, the
// client-side filter and paging, and the texts of a policy's caller and state.

export interface EncryptionPolicy {
  operationId: string;
  summary: string;
  method: string;
  path: string;
  module: string;
  surface: 'admin' | 'app' | string;
  clientSurface: string | null;
  mode: 'OPTIONAL' | 'REQUIRED_LOCKED' | 'SIGNED_EXTERNAL' | string;
  encryptionRequired: boolean;
  locked: boolean;
  lockReason: string | null;
  version: number;
  updatedAtBusiness: string | null;
  updatedByNameSnapshot: string | null;
  lastChangeReason: string | null;
}

export type CallerFilter = 'ALL' | 'ADMIN' | 'OWNER' | 'SERVICE_PROVIDER' | 'LEGACY';
export type StatusFilter =
  'ALL' | 'REQUIRED' | 'OPTIONAL_ON' | 'OPTIONAL_OFF' | 'REQUIRED_LOCKED' | 'SIGNED_EXTERNAL';

export interface PolicyFilter {
  search: string;
  caller: CallerFilter;
  module: string; // '' for every module
  status: StatusFilter;
}

export const DEFAULT_POLICY_FILTER: PolicyFilter = {
  search: '',
  caller: 'ALL',
  module: '',
  status: 'ALL',
};

export const CALLER_OPTIONS: readonly { value: CallerFilter; label: string }[] = [
  { value: 'ALL', label: '全部调用端' },
  { value: 'ADMIN', label: 'Admin' },
  { value: 'OWNER', label: '老板端' },
  { value: 'SERVICE_PROVIDER', label: '服务商端' },
  { value: 'LEGACY', label: '兼容端' },
];

export const STATUS_OPTIONS: readonly { value: StatusFilter; label: string }[] = [
  { value: 'ALL', label: '全部状态' },
  { value: 'REQUIRED', label: '当前要求加密' },
  { value: 'OPTIONAL_ON', label: '可选项已启用' },
  { value: 'OPTIONAL_OFF', label: '可选项未启用' },
  { value: 'REQUIRED_LOCKED', label: '系统锁定' },
  { value: 'SIGNED_EXTERNAL', label: '外部签名' },
];

export const POLICY_PAGE_SIZES = [20, 50, 100] as const;

/** The caller column: any app surface that is neither owner nor provider is "兼容端". */
export function callerLabel(policy: Pick<EncryptionPolicy, 'surface' | 'clientSurface'>): string {
  if (policy.surface === 'admin') return 'Admin';
  if (policy.clientSurface === 'OWNER') return '老板端';
  if (policy.clientSurface === 'SERVICE_PROVIDER') return '服务商端';
  return '兼容端';
}

export interface PolicyCounters {
  total: number;
  required: number;
  optionalOn: number;
  locked: number;
  external: number;
}

export function policyCounters(policies: readonly EncryptionPolicy[]): PolicyCounters {
  const count = (test: (p: EncryptionPolicy) => boolean) => policies.filter(test).length;
  return {
    total: policies.length,
    required: count((p) => p.encryptionRequired),
    optionalOn: count((p) => p.mode === 'OPTIONAL' && p.encryptionRequired),
    locked: count((p) => p.mode === 'REQUIRED_LOCKED'),
    external: count((p) => p.mode === 'SIGNED_EXTERNAL'),
  };
}

function matchesCaller(policy: EncryptionPolicy, caller: CallerFilter): boolean {
  if (caller === 'ALL') return true;
  if (caller === 'ADMIN') return policy.surface === 'admin';
  // The filter is exact: "兼容端" finds LEGACY only, although the column says 兼容端 for more.
  return policy.surface === 'app' && policy.clientSurface === caller;
}

function matchesStatus(policy: EncryptionPolicy, status: StatusFilter): boolean {
  switch (status) {
    case 'ALL':
      return true;
    case 'REQUIRED':
      return policy.encryptionRequired;
    case 'OPTIONAL_ON':
      return policy.mode === 'OPTIONAL' && policy.encryptionRequired;
    case 'OPTIONAL_OFF':
      return policy.mode === 'OPTIONAL' && !policy.encryptionRequired;
    case 'REQUIRED_LOCKED':
    case 'SIGNED_EXTERNAL':
      return policy.mode === status;
  }
}

/** The policies the applied filter keeps, in the server's order. */
export function filterPolicies(
  policies: readonly EncryptionPolicy[],
  filter: PolicyFilter,
): EncryptionPolicy[] {
  const needle = filter.search.trim().toLowerCase();
  return policies.filter(
    (p) =>
      (needle === '' ||
        [p.summary, p.operationId, p.path, p.module].some((text) =>
          (text ?? '').toLowerCase().includes(needle),
        )) &&
      matchesCaller(p, filter.caller) &&
      (filter.module === '' || p.module === filter.module) &&
      matchesStatus(p, filter.status),
  );
}

const collator = new Intl.Collator('zh-CN');

/** Every distinct module, in Chinese collation. */
export function moduleNames(policies: readonly EncryptionPolicy[]): string[] {
  return [...new Set(policies.map((p) => p.module))].sort(collator.compare);
}

export function pageCount(matches: number, pageSize: number): number {
  return Math.max(1, Math.ceil(matches / pageSize));
}

/** One page of the matches; a page beyond the last shows the last. */
export function pageOf<T>(
  rows: readonly T[],
  page: number,
  pageSize: number,
): { rows: T[]; page: number; pages: number } {
  const pages = pageCount(rows.length, pageSize);
  const current = Math.min(Math.max(1, page), pages);
  return {
    rows: rows.slice((current - 1) * pageSize, current * pageSize),
    page: current,
    pages,
  };
}

/** "策略状态": the mode label, with the switch state for optional policies. */
export function policyStateText(policy: EncryptionPolicy, modeLabel: string): string {
  if (policy.mode === 'SIGNED_EXTERNAL' || policy.mode === 'REQUIRED_LOCKED') return modeLabel;
  return `${modeLabel} · ${policy.encryptionRequired ? '已开启' : '未开启'}`;
}

/** The switch's tooltip. */
export function switchTooltip(policy: EncryptionPolicy, canManage: boolean): string {
  if (policy.locked) return policy.lockReason || '该策略由系统协议锁定';
  return canManage ? '调整该接口的报文加密要求' : '当前账号仅可查看';
}
