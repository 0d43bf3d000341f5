// The field-by-field difference between an audit record's before and after summaries, and the
// texts of its business target.

export type JsonValue =
  string | number | boolean | null | JsonValue[] | { [key: string]: JsonValue };

export type DifferenceKind = 'added' | 'changed' | 'removed';

export interface DifferenceEntry {
  path: string;
  kind: DifferenceKind;
  before: JsonValue | undefined;
  after: JsonValue | undefined;
}

export const DIFFERENCE_KIND_TEXT: Record<DifferenceKind, string> = {
  added: '新增',
  changed: '变更',
  removed: '移除',
};

function isObject(value: unknown): value is { [key: string]: JsonValue } {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Order references never show: keys ending "orderid" or holding "orderdocumentid", and a
// "documentId" anywhere under a key that names an order.
function stripOrderReferences(value: JsonValue, underOrder: boolean): JsonValue {
  if (Array.isArray(value)) return value.map((item) => stripOrderReferences(item, underOrder));
  if (!isObject(value)) return value;
  const out: { [key: string]: JsonValue } = {};
  for (const [key, item] of Object.entries(value)) {
    const lower = key.toLowerCase();
    if (lower.endsWith('orderid') || lower.includes('orderdocumentid')) continue;
    if (underOrder && lower === 'documentid') continue;
    out[key] = stripOrderReferences(item, underOrder || lower.includes('order'));
  }
  return out;
}

function flatten(value: JsonValue, path: string, into: Map<string, JsonValue>): void {
  if (isObject(value) && Object.keys(value).length > 0) {
    for (const key of Object.keys(value).sort()) {
      flatten(value[key]!, path === '' ? key : `${path}.${key}`, into);
    }
    return;
  }
  into.set(path, value);
}

function flattenSummary(summary: unknown): Map<string, JsonValue> {
  const map = new Map<string, JsonValue>();
  if (!isObject(summary) || Object.keys(summary).length === 0) return map;
  flatten(stripOrderReferences(summary, false), '', map);
  return map;
}

/** JSON with object keys sorted at every level. */
export function canonicalJson(value: JsonValue): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (isObject(value)) {
    return `{${Object.keys(value)
      .sort()
      .map((key) => `${JSON.stringify(key)}:${canonicalJson(value[key]!)}`)
      .join(',')}}`;
  }
  return JSON.stringify(value);
}

export function auditFieldDifference(before: unknown, after: unknown): DifferenceEntry[] {
  const was = flattenSummary(before);
  const is = flattenSummary(after);
  const paths = [...new Set([...was.keys(), ...is.keys()])].sort();
  const entries: DifferenceEntry[] = [];
  for (const path of paths) {
    const b = was.get(path);
    const a = is.get(path);
    if (!was.has(path)) entries.push({ path, kind: 'added', before: undefined, after: a });
    else if (!is.has(path)) entries.push({ path, kind: 'removed', before: b, after: undefined });
    else if (canonicalJson(b!) !== canonicalJson(a!)) {
      entries.push({ path, kind: 'changed', before: b, after: a });
    }
  }
  return entries;
}

/** A value of the difference table. */
export function differenceValueText(value: JsonValue | undefined): string {
  if (value === undefined) return '—';
  if (typeof value === 'string') return value === '' ? '（空字符串）' : value;
  return JSON.stringify(value, null, 2);
}

export interface AuditTarget {
  targetType: string;
  targetBusinessNo: string | null;
  targetDocumentId: string | null;
}

function normalisedType(type: string): string {
  return type.trim().toUpperCase().replaceAll('-', '_');
}

/** The business target as the list shows it. */
export function businessTargetText(record: AuditTarget): string {
  if (record.targetBusinessNo) return record.targetBusinessNo;
  const type = normalisedType(record.targetType);
  if (type === 'ORDER') return '订单编号暂不可用';
  if (type === 'OWNER' || type === 'SERVICE_PROVIDER') return '业务编号暂不可用';
  return record.targetDocumentId ?? '';
}

/** Whether the business target offers its copy button. */
export function businessTargetCopyable(record: AuditTarget): boolean {
  if (record.targetBusinessNo) return true;
  return !['ORDER', 'OWNER', 'SERVICE_PROVIDER'].includes(normalisedType(record.targetType));
}

/** "2026/12/14 15:39:07" in the device zone, "—" when the time cannot be read. */
export function auditTime(iso: string | null | undefined): string {
  const time = iso ? Date.parse(iso) : Number.NaN;
  if (Number.isNaN(time)) return '—';
  const d = new Date(time);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** "操作审计-YYYY-MM-DD.xlsx" for the local date of `at`. */
export function auditExportFileName(at: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `操作审计-${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}.xlsx`;
}
