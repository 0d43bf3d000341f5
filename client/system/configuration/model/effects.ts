// What each effect of a setting means, as every field row shows it.
import type { Effect } from '../../configuration-schema';

export const EFFECT_TEXTS: Readonly<Record<Effect, { label: string; description: string }>> = {
  RUNTIME: { label: '运行时生效', description: '后端业务模块会读取此字段。' },
  FIXED: { label: '固定约束', description: '当前版本不可修改，用于展示后端强制业务规则。' },
  CONFIG_ONLY: {
    label: '仅保存配置',
    description: '更新会保存和审计，但当前不会触发对应外部服务。',
  },
  READINESS_ONLY: {
    label: '就绪检查',
    description: '只影响配置中心就绪状态，不会完成真实环境配置。',
  },
  CONTROL_ONLY: { label: '控制项', description: '供后台管理流程读取，不直接参与自动运行逻辑。' },
};

/** A time in the device's zh-CN date-time form (24-hour), "—" when it is no time. */
export function localDateTime(iso: string | null | undefined): string {
  if (!iso) return '—';
  const t = Date.parse(iso);
  if (Number.isNaN(t)) return '—';
  return new Date(t).toLocaleString('zh-CN', { hour12: false });
}
