// Texts of the header's activity centre.
import type { ConnectionStatus } from '../events';

export const CHANNEL_LABELS: Readonly<Record<ConnectionStatus, string>> = {
  BLOCKED: '实时连接已阻止，点击重新校验',
  CONNECTED: '实时通道已连接',
  CONNECTING: '正在连接实时通道',
  DEGRADED: '实时通道降级，HTTP 已接管；点击立即重试',
  DISABLED: '通信模块已停用，启用后自动恢复',
  IDLE: '实时通道未启用',
  OFFLINE: '设备离线，恢复网络后自动对账',
};

export const CAPABILITIES_FAILED_LABEL = '实时能力读取失败，点击重试';

export function channelLabel(status: ConnectionStatus, capabilitiesFailed: boolean): string {
  return capabilitiesFailed ? CAPABILITIES_FAILED_LABEL : CHANNEL_LABELS[status];
}

/** Counts above 99 show "99+". */
export function badgeCount(count: number): string {
  return count > 99 ? '99+' : String(count);
}

export const COMMUNICATION_LABEL = '打开订单与客服沟通';

export function communicationLabel(count: number): string {
  return count > 0 ? `${COMMUNICATION_LABEL}，${count} 条待处理` : COMMUNICATION_LABEL;
}

export function bellLabel(unread: number): string {
  return unread > 0 ? `通知，${unread} 条未读` : '通知';
}

/** The drop-down's heading after "通知". */
export function dropdownCaption(unread: number): string {
  return unread > 0 ? `${unread} 未读` : '（最近10条）';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/** Unassigned support plus my unread support and direct conversations. */
export function queueSummaryCount(summary: unknown): number {
  if (summary === null || typeof summary !== 'object') return 0;
  const s = summary as Record<string, unknown>;
  return (
    count(s.unassignedSupportCount) + count(s.myUnreadSupportCount) + count(s.myUnreadDirectCount)
  );
}
