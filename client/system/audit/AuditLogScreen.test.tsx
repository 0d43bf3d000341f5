import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api';
import type { AppliedQuery, Paging } from '@/core/list';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { AuditRecord } from './api';
import AuditLogScreen from './AuditLogScreen';

const shown = () => getMessages().map((m) => m.text);

const fetchAuditLogs =
  vi.fn<(query: AppliedQuery, paging: Paging) => Promise<PagedResult<AuditRecord>>>();
const exportAuditLogs = vi.fn<(query: AppliedQuery) => Promise<Blob>>();
const saveBlob = vi.fn<(blob: Blob, name: string) => void>();

vi.mock('./api', () => ({
  auditKeys: { all: ['auditLogs'], list: ['auditLogs', 'list'] },
  fetchAuditLogs: (query: AppliedQuery, paging: Paging) => fetchAuditLogs(query, paging),
  exportAuditLogs: (query: AppliedQuery) => exportAuditLogs(query),
}));
vi.mock('@/core/download/saveBlob', () => ({
  saveBlob: (blob: Blob, name: string) => saveBlob(blob, name),
}));

const RECORD: AuditRecord = {
  auditNo: 'AUD0000000042',
  occurredAt: '2026-12-14T07:39:07Z',
  actorType: 'ADMIN',
  actorNameSnapshot: '陈运营',
  module: 'CONFIGURATION',
  action: 'UPDATE_DOMAIN',
  actionLabel: '修改配置域',
  targetType: 'CONFIGURATION_DOMAIN',
  targetTypeLabel: '配置域',
  targetBusinessNo: 'CATALOG',
  targetDocumentId: null,
  reason: '延长服务时长上限',
  requestId: 'req-1',
  beforeSummary: { status: 'A', orderId: 'o1' },
  afterSummary: { status: 'B', note: '补充', orderId: 'o2' },
};

const page = (items: AuditRecord[]): PagedResult<AuditRecord> => ({
  items,
  page: 1,
  pageSize: 20,
  pageCount: 1,
  total: items.length,
  requestId: 'r',
});

const PATH = '/system-management/audit-logs';

beforeEach(() => {
  fetchAuditLogs.mockReset();
  fetchAuditLogs.mockResolvedValue(page([RECORD]));
  exportAuditLogs.mockReset();
  saveBlob.mockReset();
});

describe('audit log', { timeout: 60_000 }, () => {
  it('reads again on 查询 and 重置 even when nothing changed', async () => {
    const { user } = renderScreen(<AuditLogScreen />, { path: PATH, permissions: ['audit.read'] });
    await screen.findByText('CATALOG');
    expect(fetchAuditLogs).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetchAuditLogs).toHaveBeenCalledTimes(2));
    await user.click(screen.getByRole('button', { name: '重置' }));
    await waitFor(() => expect(fetchAuditLogs).toHaveBeenCalledTimes(3));
    await user.type(screen.getByPlaceholderText('例如 CONFIGURATION'), ' CONFIGURATION ');
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() =>
      expect(fetchAuditLogs.mock.lastCall![0]).toEqual({ module: 'CONFIGURATION' }),
    );
  });

  it('shows the difference with a change and an addition, and never the order ids', async () => {
    const { user } = renderScreen(<AuditLogScreen />, { path: PATH, permissions: ['audit.read'] });
    await user.click(await screen.findByRole('button', { name: '查看差异' }));
    const dialog = await screen.findByRole('dialog', { name: '操作审计详情' });
    expect(within(dialog).getByText('共 2 项变化')).toBeInTheDocument();
    const table = within(dialog).getByRole('table', { name: '字段差异' });
    expect(within(table).getByText('变更')).toBeInTheDocument();
    expect(within(table).getByText('新增')).toBeInTheDocument();
    expect(within(table).queryByText('orderId')).not.toBeInTheDocument();
    expect(
      within(dialog).getByText('修改配置域 (UPDATE_DOMAIN)', { exact: false }),
    ).toBeInTheDocument();
  });

  it('exports with audit.export under the dated name, and not without it', async () => {
    exportAuditLogs.mockResolvedValue(new Blob(['x']));
    const { user } = renderScreen(<AuditLogScreen />, {
      path: PATH,
      permissions: ['audit.read', 'audit.export'],
    });
    await screen.findByText('CATALOG');
    await user.click(screen.getByRole('button', { name: '导出 Excel' }));
    await waitFor(() => expect(saveBlob).toHaveBeenCalled());
    expect(saveBlob.mock.calls[0]![1]).toMatch(/^操作审计-\d{4}-\d{2}-\d{2}\.xlsx$/);
    await waitFor(() => expect(shown()).toContain('操作审计 Excel 已导出'));
  });

  it('offers no export without audit.export', async () => {
    renderScreen(<AuditLogScreen />, { path: PATH, permissions: ['audit.read'] });
    await screen.findByText('CATALOG');
    expect(screen.getByRole('button', { name: '导出 Excel' })).toBeDisabled();
  });
});
