import { beforeEach, describe, expect, it, vi } from 'vitest';
import { screen, waitFor, within } from '@testing-library/react';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import * as api from './api';
import LaborScreen from './LaborScreen';

vi.mock('./api', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./api')>();
  return {
    ...actual,
    fetchLaborSettlements: vi.fn(),
    adjustLabor: vi.fn(),
    manageFreeze: vi.fn(),
    exportSettlements: vi.fn(),
  };
});

const PATH = '/finance-operations/settlements/provider-labor';

function record(over: Partial<api.ProviderSettlement>): api.ProviderSettlement {
  return {
    documentId: 's1',
    settlementNo: 'PS20261208000001',
    orderNo: 'KR202612141041',
    serviceProvider: { displayName: '夜枭', serviceProviderNo: 'D20005' },
    status: 'FROZEN',
    financialApprovalStatus: null,
    orderBaseAmountMinor: '40500',
    collaborationRateBps: 4000,
    onboardingRateBps: 7500,
    baseAmountMinor: '9720',
    adjustmentAmountMinor: '-120',
    finalAmountMinor: '9600',
    generatedAt: '2026-12-08T15:35:40.791Z',
    settledAt: null,
    automaticFreezeUntil: '2026-12-15T15:35:40.791Z',
    manualFreezeUntil: null,
    effectiveFreezeUntil: '2026-12-15T15:35:40.791Z',
    canAdjust: true,
    canManageFreeze: true,
    version: 3,
    ...over,
  };
}

const page = (items: api.ProviderSettlement[]) => ({
  items,
  page: 1,
  pageSize: 20,
  pageCount: 1,
  total: items.length,
  requestId: 'r1',
});

beforeEach(() => {
  vi.mocked(api.fetchLaborSettlements).mockResolvedValue(
    page([
      record({}),
      record({
        documentId: 's2',
        settlementNo: 'PS20261208000002',
        status: 'PENDING',
        financialApprovalStatus: 'PENDING_SECOND',
        canAdjust: false,
        canManageFreeze: false,
        adjustmentAmountMinor: '0',
      }),
    ]),
  );
});

const row = async (settlementNo: string) => {
  const table = await screen.findByRole('table', { name: '打手劳务结算' });
  return within(table).getByText(settlementNo).closest('tr')!;
};

describe('打手劳务', { timeout: 30_000 }, () => {
  it('shows rates, the signed adjustment and the second-review tag, and follows the flags', async () => {
    renderScreen(<LaborScreen />, {
      path: PATH,
      permissions: ['settlement.read', 'settlement.manage', 'settlement.freeze.manage'],
    });
    const first = await row('PS20261208000001');
    expect(within(first).getByText(/协作 40\.0% · 方案 75\.0%/)).toBeTruthy();
    expect(within(first).getByText('-¥1.20')).toBeTruthy();
    const second = await row('PS20261208000002');
    expect(within(second).getByText('待二审')).toBeTruthy();
    expect(within(second).getByRole('button', { name: '调账' })).toHaveProperty('disabled', true);
    expect(within(first).getByRole('button', { name: '管理冻结' })).toHaveProperty(
      'disabled',
      false,
    );
  });

  it('disables the actions without their permission and the export without settlement.export', async () => {
    renderScreen(<LaborScreen />, { path: PATH, permissions: ['settlement.read'] });
    const first = await row('PS20261208000001');
    expect(within(first).getByRole('button', { name: '调账' })).toHaveProperty('disabled', true);
    expect(within(first).getByRole('button', { name: '管理冻结' })).toHaveProperty(
      'disabled',
      true,
    );
    expect(screen.getByRole('button', { name: '导出' })).toHaveProperty('disabled', true);
  });

  it('adjusts: preview, then the held reply names the approval and the dialog closes', async () => {
    vi.mocked(api.adjustLabor).mockResolvedValue({ financialApproval: { documentId: 'fa-1' } });
    const { user } = renderScreen(<LaborScreen />, {
      path: PATH,
      permissions: ['settlement.read', 'settlement.manage'],
    });
    await user.click(within(await row('PS20261208000001')).getByRole('button', { name: '调账' }));
    const dialog = await screen.findByRole('dialog', { name: '调整打手劳务' });
    const confirm = within(dialog).getByRole('button', { name: '确认提交' });
    await user.type(within(dialog).getByPlaceholderText('例如 50 或 -20'), '-96.01');
    expect(within(dialog).getByLabelText('调整后金额').textContent).toBe('-¥0.01');
    expect(confirm).toHaveProperty('disabled', true);
    await user.clear(within(dialog).getByPlaceholderText('例如 50 或 -20'));
    await user.type(within(dialog).getByPlaceholderText('例如 50 或 -20'), '2000');
    await user.type(
      within(dialog).getByRole('textbox', { name: '操作原因与说明' }),
      '大客户季度奖励',
    );
    expect(within(dialog).getByText('业务版本：v3')).toBeTruthy();
    await user.click(confirm);
    await waitFor(() => expect(api.adjustLabor).toHaveBeenCalled());
    expect(vi.mocked(api.adjustLabor).mock.calls[0]![0]).toEqual({
      id: 's1',
      beforeAmountMinor: '9600',
      deltaAmountMinor: '200000',
      reasonCode: 'MANUAL_CORRECTION',
      reason: '大客户季度奖励',
    });
    await waitFor(() =>
      expect(getMessages().map((m) => m.text)).toContain('高额调账已进入二审，审批 ID：fa-1'),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('keeps the freeze dialog and its input when the service refuses', async () => {
    vi.mocked(api.manageFreeze).mockRejectedValue(
      Object.assign(new Error('结算记录已被更新，请刷新后重试'), { status: 409 }),
    );
    const { user } = renderScreen(<LaborScreen />, {
      path: PATH,
      permissions: ['settlement.read', 'settlement.freeze.manage'],
    });
    await user.click(
      within(await row('PS20261208000001')).getByRole('button', { name: '管理冻结' }),
    );
    const dialog = await screen.findByRole('dialog', { name: '管理结算冻结' });
    await user.click(within(dialog).getByRole('radio', { name: /提前释放并人工结单/ }));
    expect(within(dialog).getByText('提前释放确认')).toBeTruthy();
    await user.type(
      within(dialog).getByRole('textbox', { name: '操作原因与说明' }),
      '争议已核实完毕',
    );
    await user.click(within(dialog).getByRole('button', { name: '确认提交' }));
    await waitFor(() => expect(api.manageFreeze).toHaveBeenCalled());
    expect(vi.mocked(api.manageFreeze).mock.calls[0]![0]).toMatchObject({
      action: 'RELEASE',
      freezeUntil: null,
      expectedVersion: 3,
    });
    expect(screen.getByRole('dialog', { name: '管理结算冻结' })).toBeTruthy();
    expect(
      (within(dialog).getByRole('textbox', { name: '操作原因与说明' }) as HTMLTextAreaElement)
        .value,
    ).toBe('争议已核实完毕');
  });
});
