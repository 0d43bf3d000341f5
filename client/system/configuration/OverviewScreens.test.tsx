import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api';
import { renderScreen } from '@/test/renderScreen';
import { DOMAINS, seedSettings } from '../configuration-schema';
import type { AppliedQuery, Paging } from '@/core/list';
import type { DomainRecord, HistoryEntry, ReadinessReport } from './api';
import AccessScreen from './AccessScreen';
import HistoryScreen from './HistoryScreen';
import ReadinessScreen from './ReadinessScreen';

const fetchHistory =
  vi.fn<(query: AppliedQuery, paging: Paging) => Promise<PagedResult<HistoryEntry>>>();
const fetchReadiness = vi.fn<() => Promise<ReadinessReport>>();
const fetchDomains = vi.fn<() => Promise<DomainRecord[]>>();

vi.mock('./api', () => ({
  configurationKeys: {
    all: ['configuration'],
    domain: (code: string) => ['configuration', 'configuration-domain', code],
    domains: ['configuration', 'domains'],
    history: ['configuration', 'history'],
    readiness: ['configuration', 'readiness'],
  },
  fetchHistory: (query: AppliedQuery, paging: Paging) => fetchHistory(query, paging),
  fetchReadiness: () => fetchReadiness(),
  fetchDomains: () => fetchDomains(),
}));

const entry = (domainCode: string, version: number): HistoryEntry => ({
  historyNo: `CFG-${domainCode}-${version}`,
  domainCode,
  version,
  schemaVersion: 4,
  updatedByNameSnapshot: version === 1 ? null : '管理员',
  updatedByAdminId: version === 1 ? null : 'admin-1',
  updatedAtBusiness: '2026-12-01T08:00:05Z',
  settings: { a: 1, b: 2 },
});

const page = (items: HistoryEntry[]): PagedResult<HistoryEntry> => ({
  items,
  page: 1,
  pageSize: 20,
  pageCount: 1,
  total: items.length,
  requestId: 'r-1',
});

const record = (code: string, version = 1): DomainRecord => {
  const schema = DOMAINS.find((d) => d.code === code)!;
  return {
    domainCode: code,
    name: schema.name,
    description: `${schema.name}说明`,
    schemaVersion: schema.schemaVersion,
    version,
    updatedAtBusiness: '2026-12-01T08:00:05Z',
    updatedByNameSnapshot: null,
    settings: seedSettings(schema),
  };
};

const MANAGEMENT = '/system-management/configuration-domains/management';

beforeEach(() => {
  fetchHistory.mockReset();
  fetchHistory.mockResolvedValue(page([entry('PAYMENT_SETTLEMENT', 2), entry('CATALOG', 1)]));
});

describe('configuration history', { timeout: 30_000 }, () => {
  it('reads nothing when no domain is accessible', async () => {
    renderScreen(<HistoryScreen />, {
      path: '/system-management/configuration-domains/history',
      permissions: ['order.read'],
    });
    expect(await screen.findByText('当前筛选条件下暂无变更历史')).toBeInTheDocument();
    expect(fetchHistory).not.toHaveBeenCalled();
  });

  it('shows every column and applies the domain filter only on "查询"', async () => {
    renderScreen(<HistoryScreen />, {
      path: '/system-management/configuration-domains/history',
      permissions: ['configuration.payment-settlement.read', 'configuration.catalog.manage'],
    });
    const table = await screen.findByRole('table', { name: '配置变更历史' });
    expect(within(table).getByText('v2')).toBeInTheDocument();
    expect(within(table).getByText('支付与结算')).toBeInTheDocument();
    expect(within(table).getByText('ID admin-1')).toBeInTheDocument();
    expect(within(table).getByText('系统')).toBeInTheDocument();
    expect(within(table).getByText('系统初始化')).toBeInTheDocument();
    expect(within(table).getAllByText('2 项')).toHaveLength(2);
    expect(screen.getByText('共 2 条记录')).toBeInTheDocument();
    expect(fetchHistory).toHaveBeenCalledTimes(1);

    fireEvent.click(screen.getByRole('combobox', { name: '配置域' }));
    fireEvent.click(await screen.findByRole('option', { name: '支付与结算' }));
    expect(fetchHistory).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetchHistory).toHaveBeenCalledTimes(2));
    expect(fetchHistory.mock.calls[1]![0]).toEqual({ domainCode: 'PAYMENT_SETTLEMENT' });
  });
});

describe('dependency readiness', { timeout: 30_000 }, () => {
  const report = (
    overrides: Record<string, { status: string; configured?: boolean }> = {},
  ): ReadinessReport => ({
    checkedAt: '2026-12-01T08:00:05Z',
    overallReady: !Object.values(overrides).some((d) => d.status === 'NOT_READY'),
    dependencies: {
      database: { status: 'READY' },
      redis: { status: 'OPTIONAL', configured: false },
      objectStorage: { status: 'READY', configured: true },
      clamav: { status: 'OPTIONAL', configured: false },
      cors: { status: 'ENVIRONMENT_MANAGED', configured: true },
      firewall: { status: 'ENVIRONMENT_MANAGED', configured: false },
      officialDomain: { status: 'READY', configured: true },
      https: { status: 'READY', configured: true },
      dns: { status: 'READY', configured: true },
      sms: { status: 'DISABLED', configured: false },
      tencentModeration: { status: 'DISABLED', configured: false },
      tencentCaptcha: { status: 'CONFIG_ONLY', configured: true },
      tencentPush: { status: 'DISABLED', configured: false },
      ...overrides,
    },
  });

  it('shows 92% and the block for one item of 13 not ready', async () => {
    fetchReadiness.mockResolvedValue(report({ https: { status: 'NOT_READY', configured: false } }));
    renderScreen(<ReadinessScreen />, {
      path: '/system-management/configuration-domains/readiness',
      permissions: ['configuration.readiness.read'],
    });
    expect(await screen.findByText('92%')).toBeInTheDocument();
    expect(screen.getByText('存在阻塞')).toBeInTheDocument();
    expect(screen.getByText('1 项关键服务未就绪')).toBeInTheDocument();
    expect(screen.getByText('2 / 4 就绪')).toBeInTheDocument();
    expect(screen.getByText('3 / 5 声明')).toBeInTheDocument();
    expect(screen.getByText('部署环境变量未声明。')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '未就绪 1' }));
    expect(screen.getByRole('article', { name: 'HTTPS 传输加密' })).toBeInTheDocument();
    expect(screen.queryByRole('article', { name: '数据库' })).not.toBeInTheDocument();
    expect(screen.queryByRole('region', { name: '外部扩展接线' })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '清单明细列表' }));
    const list = screen.getByRole('table', { name: '依赖清单' });
    expect(within(list).getByText('网络与部署环境 (1 项)')).toBeInTheDocument();
    expect(within(list).getByText('未配置')).toBeInTheDocument();
  });

  it('shows 100% and no not-ready count when everything is ready', async () => {
    fetchReadiness.mockResolvedValue(report());
    renderScreen(<ReadinessScreen />, {
      path: '/system-management/configuration-domains/readiness',
      permissions: ['configuration.readiness.read'],
    });
    expect(await screen.findByText('100%')).toBeInTheDocument();
    expect(screen.getByText('运行正常')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '未就绪' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '未就绪' }));
    expect(screen.getByText('没有匹配当前筛选条件的依赖项')).toBeInTheDocument();
  });
});

describe('accessible domains', { timeout: 30_000 }, () => {
  it('sorts by schema order, finds "pay" by its code and opens the editor', async () => {
    fetchDomains.mockResolvedValue([
      record('PAYMENT_SETTLEMENT', 3),
      record('CATALOG'),
      record('INFRASTRUCTURE'),
    ]);
    const { location } = renderScreen(<AccessScreen />, {
      path: '/system-management/configuration-domains/access',
      permissions: [
        'configuration.payment-settlement.manage',
        'configuration.catalog.read',
        'configuration.infrastructure.read',
      ],
      routes: [{ path: MANAGEMENT, element: <div>editor</div> }],
    });
    const cards = await screen.findAllByRole('button', {
      name: /^(基础设施|商品目录|支付与结算)$/,
    });
    expect(cards.map((c) => c.getAttribute('aria-label'))).toEqual([
      '基础设施',
      '商品目录',
      '支付与结算',
    ]);
    expect(screen.getByText('3 / 11')).toBeInTheDocument();
    expect(screen.getByText('27%')).toBeInTheDocument();
    expect(screen.getByText('1 个配置域')).toBeInTheDocument();
    expect(screen.getByText('2 个配置域')).toBeInTheDocument();

    fireEvent.change(screen.getByPlaceholderText('搜索领域名称或代码...'), {
      target: { value: ' pay ' },
    });
    expect(
      screen.getAllByRole('button', { name: /^(基础设施|商品目录|支付与结算)$/ }),
    ).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: '清单明细列表' }));
    fireEvent.click(screen.getByRole('button', { name: '编辑' }));
    expect(location()).toMatchObject({
      pathname: MANAGEMENT,
      search: '?activeDomain=PAYMENT_SETTLEMENT',
    });
  });

  it('offers to reset the filters when nothing matches', async () => {
    fetchDomains.mockResolvedValue([record('CATALOG')]);
    renderScreen(<AccessScreen />, {
      path: '/system-management/configuration-domains/access',
      permissions: ['configuration.catalog.read'],
    });
    fireEvent.change(await screen.findByPlaceholderText('搜索领域名称或代码...'), {
      target: { value: 'zzz' },
    });
    expect(screen.getByText('未找到匹配条件的配置域')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '重置所有筛选' }));
    expect(screen.getByRole('button', { name: '商品目录' })).toBeInTheDocument();
  });
});
