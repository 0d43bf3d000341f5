// Named helpers of the order detail body.
import type { AssignmentHistoryEntry, BusinessFile, OrderDetail, StatusChange } from './types';

/** A member counts only as a non-empty trimmed string or a finite number. */
function present(record: Record<string, unknown> | null | undefined, key: string): string | null {
  const value = record?.[key];
  if (typeof value === 'string') return value.trim() ? value.trim() : null;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

export interface LifecycleDetail {
  label: string;
  value: string | null;
  /** How the value reads: a time, a dictionary code or plain text. */
  kind: 'time' | 'text' | { dictionary: string };
}

export interface LifecycleBox {
  title: string;
  /** The state line: either fixed text or a code to resolve through a dictionary. */
  state: { text: string } | { dictionary: string; code: string };
  details: LifecycleDetail[];
}

export function getOrderLifecycleSummaries(
  order: Pick<OrderDetail, 'platformReview' | 'ownerAcceptance' | 'afterSaleSummary'>,
): LifecycleBox[] {
  const review = order.platformReview;
  const acceptance = order.ownerAcceptance;
  const afterSale = order.afterSaleSummary;

  const reviewStatus = present(review, 'status');
  const acceptedAt = present(acceptance, 'acceptedAt');
  const source = present(acceptance, 'source');
  const acceptanceDeadline = present(acceptance, 'deadlineAt');
  const afterSaleStatus = present(afterSale, 'status');

  return [
    {
      title: '平台初验',
      state: reviewStatus
        ? { dictionary: 'COMPLETION_STATUS', code: reviewStatus }
        : { text: '尚未进入平台初验' },
      details: [
        { label: '提交时间', value: present(review, 'submittedAt'), kind: 'time' },
        { label: '通过时间', value: present(review, 'acceptedAt'), kind: 'time' },
      ],
    },
    {
      title: '老板验收',
      state: {
        text:
          acceptedAt || source
            ? '已完成验收'
            : acceptanceDeadline
              ? '待老板验收'
              : '尚未进入老板验收',
      },
      details: [
        { label: '截止时间', value: acceptanceDeadline, kind: 'time' },
        { label: '验收时间', value: acceptedAt, kind: 'time' },
        { label: '验收来源', value: source, kind: { dictionary: 'ORDER_ACCEPTANCE_SOURCE' } },
      ],
    },
    {
      title: '当前售后',
      state: afterSaleStatus
        ? { dictionary: 'AFTER_SALE_STATUS', code: afterSaleStatus }
        : { text: '暂无售后工单' },
      details: [
        { label: '售后单号', value: present(afterSale, 'caseNo'), kind: 'text' },
        {
          label: '问题类型',
          value: present(afterSale, 'issueType'),
          kind: { dictionary: 'AFTER_SALE_ISSUE_TYPE' },
        },
        { label: '处理客服', value: present(afterSale, 'assignedOperatorName'), kind: 'text' },
        {
          label: '处理结论',
          value: present(afterSale, 'resolutionType'),
          kind: { dictionary: 'AFTER_SALE_RESOLUTION' },
        },
      ],
    },
  ];
}

/** "<from> → <to>" of a dispatch history entry; a missing side reads "未分派". */
export function getAssignmentChangeLabel(
  entry: Pick<AssignmentHistoryEntry, 'fromServiceProvider' | 'toServiceProvider'>,
): string {
  const side = (provider: AssignmentHistoryEntry['fromServiceProvider']) =>
    provider?.displayName?.trim() || '未分派';
  return `${side(entry.fromServiceProvider)} → ${side(entry.toServiceProvider)}`;
}

/**
 * One list of files by `documentId`: each file keeps the position of its first appearance,
 * and a later copy replaces the earlier one's content.
 */
export function mergeBusinessFiles(
  ...lists: ReadonlyArray<readonly BusinessFile[] | null | undefined>
): BusinessFile[] {
  const merged = new Map<string, BusinessFile>();
  for (const list of lists) {
    for (const file of list ?? []) {
      if (file && typeof file.documentId === 'string') merged.set(file.documentId, file);
    }
  }
  return [...merged.values()];
}

/** "附件：<n> 个（图片 <i>，视频 <v>）" counts. */
export function fileCounts(files: readonly BusinessFile[]): {
  total: number;
  images: number;
  videos: number;
} {
  return {
    total: files.length,
    images: files.filter((file) => file.mediaType === 'IMAGE').length,
    videos: files.filter((file) => file.mediaType === 'VIDEO').length,
  };
}

const MACHINE_CODE = /^[A-Za-z0-9_.-]+$/;

/** "<reason> · 操作人：<actor>"; machine-code reasons are left out. */
export function timelineLine(entry: Pick<StatusChange, 'reason' | 'actorName'>): string {
  const actor = entry.actorName?.trim() || '系统';
  const reason = entry.reason?.trim() ?? '';
  const operator = `操作人：${actor}`;
  return reason && !MACHINE_CODE.test(reason) ? `${reason} · ${operator}` : operator;
}
