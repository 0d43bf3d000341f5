import type { ConnectionStatus } from '@/core/realtime';

const BADGES: Readonly<Record<ConnectionStatus, { text: string; tone: string }>> = {
  BLOCKED: { text: '实时连接已阻止', tone: 'bg-rose-100 text-rose-700' },
  CONNECTED: { text: '实时已连接', tone: 'bg-emerald-100 text-emerald-700' },
  CONNECTING: { text: '实时连接中', tone: 'bg-blue-100 text-blue-700' },
  DEGRADED: { text: '实时降级 · HTTP 补偿中', tone: 'bg-amber-100 text-amber-700' },
  DISABLED: { text: '实时服务已停用', tone: 'bg-slate-200 text-slate-600' },
  IDLE: { text: '实时服务待命', tone: 'bg-slate-100 text-slate-600' },
  OFFLINE: { text: '设备离线', tone: 'bg-rose-100 text-rose-700' },
};

const BANNERS: Readonly<Partial<Record<ConnectionStatus, string>>> = {
  BLOCKED: '实时访问或部署配置校验未通过；页面仍保留已加载内容，请根据错误信息重试或重新登录。',
  DEGRADED: '实时链路暂时不可用；页面继续以 HTTP 数据为准，并在全局插件恢复后自动补偿。',
  DISABLED: '后端通讯模块当前停用；全局插件会低频检查能力配置并在启用后恢复。',
  OFFLINE: '当前设备离线；网络恢复后全局插件会自动重连并执行 HTTP 补偿。',
};

export function RealtimeBadge({ status }: { status: ConnectionStatus }) {
  const badge = BADGES[status];
  return (
    <span role="status" className={`rounded px-2 py-0.5 text-xs ${badge.tone}`}>
      {badge.text}
    </span>
  );
}

/** The status's banner followed by the last error's message; nothing for a healthy channel. */
export function RealtimeBanner({
  status,
  lastError,
}: {
  status: ConnectionStatus;
  lastError: string | null;
}) {
  const banner = BANNERS[status];
  if (!banner) return null;
  return (
    <p
      role="alert"
      className="bg-amber-50 px-4 py-2 text-xs text-amber-800 dark:bg-amber-950 dark:text-amber-200"
    >
      {banner}
      {lastError ? ` ${lastError}` : null}
    </p>
  );
}
