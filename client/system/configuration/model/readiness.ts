// The readiness report's groups, summary and filters.
import type { DependencyState, ReadinessReport } from '../api';

export interface DependencyItem {
  key: string;
  label: string;
  description: string;
}

export interface DependencyGroup {
  id: string;
  title: string;
  description: string;
  items: readonly DependencyItem[];
}

export const DEPENDENCY_GROUPS: readonly DependencyGroup[] = [
  {
    id: 'infrastructure',
    title: '运行基础依赖',
    description: '直接参与配置中心及文件业务运行的核心底座服务',
    items: [
      { key: 'database', label: '数据库', description: '保存配置版本、历史快照与审计数据' },
      { key: 'redis', label: 'Redis 缓存', description: '分布式缓存、状态协同与临时锁' },
      { key: 'objectStorage', label: '对象存储 (OSS)', description: '保存素材库及业务上传文件' },
      { key: 'clamav', label: 'ClamAV 防毒', description: '对上传文件执行异步病毒查杀扫描' },
    ],
  },
  {
    id: 'network',
    title: '网络与部署环境',
    description: '由云基础设施或生产网关环境维系的安全与访问屏障',
    items: [
      { key: 'cors', label: '跨域策略 (CORS)', description: '限制管控端及客户端可访问来源 Origin' },
      { key: 'firewall', label: '安全防火墙', description: '生产服务端口与白名单安全策略' },
      { key: 'officialDomain', label: '正式生产域名', description: '业务对外服务正式域名解析配置' },
      { key: 'https', label: 'HTTPS 传输加密', description: '全链路 SSL/TLS 安全通信配置' },
      { key: 'dns', label: 'DNS 状态', description: '权威域名解析状态与寻址验证' },
    ],
  },
  {
    id: 'external',
    title: '外部扩展接线',
    description: '第三方公有云能力接线与业务开关（按需开启）',
    items: [
      { key: 'sms', label: '短信服务通道', description: '验证码下发、安全通知与预警短信' },
      {
        key: 'tencentModeration',
        label: '腾讯内容安全',
        description: '文本、图片与多媒体内容合规机审',
      },
      { key: 'tencentCaptcha', label: '人机验证码', description: '高风险操作与登录防刷行为验证' },
      { key: 'tencentPush', label: '系统消息推送', description: '移动端与系统级实时消息通知通道' },
    ],
  },
];

const ALL_ITEMS = DEPENDENCY_GROUPS.flatMap((g) => g.items);

/** What a status means for the platform. */
export function statusExplanation(state: DependencyState | undefined): string {
  switch (state?.status) {
    case 'READY':
      return '检测正常，保障业务运转。';
    case 'NOT_READY':
      return '核心依赖异常，阻塞业务流程！';
    case 'OPTIONAL':
      return '非强制项，未配置不影响主体。';
    case 'ENVIRONMENT_MANAGED':
      return state.configured === true ? '部署环境已声明生效。' : '部署环境变量未声明。';
    case 'CONFIG_ONLY':
      return '仅保存参数，未激活真实通信。';
    case 'DISABLED':
      return '配置域策略中已停用。';
    default:
      return '';
  }
}

export interface ReadinessSummary {
  percent: number;
  notReady: number;
  baseReady: number;
  declared: number;
}

const statusOf = (report: ReadinessReport, key: string) => report.dependencies[key]?.status;

export function readinessSummary(report: ReadinessReport): ReadinessSummary {
  const n = ALL_ITEMS.length;
  const notReady = ALL_ITEMS.filter((i) => statusOf(report, i.key) === 'NOT_READY').length;
  const [base, network] = DEPENDENCY_GROUPS;
  return {
    percent: n === 0 ? 100 : Math.round(((n - notReady) / n) * 100),
    notReady,
    baseReady: base!.items.filter((i) => statusOf(report, i.key) === 'READY').length,
    declared: network!.items.filter((i) => report.dependencies[i.key]?.configured !== false).length,
  };
}

export type ReadinessFilter = 'all' | 'notReady' | 'ready' | 'managed';

export function matchesFilter(
  filter: ReadinessFilter,
  state: DependencyState | undefined,
): boolean {
  const status = state?.status;
  switch (filter) {
    case 'all':
      return true;
    case 'notReady':
      return status === 'NOT_READY';
    case 'ready':
      return status === 'READY';
    case 'managed':
      return status === 'ENVIRONMENT_MANAGED' || status === 'CONFIG_ONLY';
  }
}

export function filterCount(filter: ReadinessFilter, report: ReadinessReport): number {
  return ALL_ITEMS.filter((i) => matchesFilter(filter, report.dependencies[i.key])).length;
}

/** "配置：缺省 / 已声明 / 未配置" of a card; the list writes "—", "已配置", "未配置". */
export function configuredText(configured: boolean | undefined, view: 'cards' | 'list'): string {
  if (configured === undefined) return view === 'cards' ? '缺省' : '—';
  if (configured) return view === 'cards' ? '已声明' : '已配置';
  return '未配置';
}
