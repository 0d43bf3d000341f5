import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { Withdrawal } from '../api';
import WithdrawalsScreen from './WithdrawalsScreen';

const fetchWithdrawals =
  vi.fn<(query: Record<string, string>) => Promise<PagedResult<Withdrawal>>>();
const decideWithdrawal = vi.fn<(input: unknown, key: string) => Promise<Withdrawal>>();

vi.mock('../api', async (original) => ({
  ...(await original<typeof import('../api')>()),
  fetchWithdrawals: (query: Record<string, string>) => fetchWithdrawals(query),
  decideWithdrawal: (input: unknown, key: string) => decideWithdrawal(input, key),
}));

const withdrawal = (no: string, change: Partial<Withdrawal> = {}): Withdrawal => ({
  documentId: `doc-${no}`,
  withdrawalNo: no,
  status: 'PENDING_APPROVAL',
  approvalMode: 'MANUAL',
  approvalStage: 'PENDING_FIRST',
  requester: { businessNo: 'D20004', username: '稳如老狗', accountType: 'SERVICE_PROVIDER' },
  account: { accountNo: 'WAD20004' },
  ownerType: 'SERVICE_PROVIDER',
  amountMinor: '128000',
  feeAmountMinor: '1280',
  feeRateBpsSnapshot: 250,
  netAmountMinor: '126720',
  payoutIdentityMasked: '139****8021',
  requestedAt: '2026-12-15T08:00:00Z',
  reviewedAt: null,
  firstApprovedByNameSnapshot: null,
  firstApprovedAt: null,
  secondApprovedByNameSnapshot: null,
  secondApprovedAt: null,
  reviewedByNameSnapshot: null,
  reviewNote: null,
  paidAt: null,
  failedAt: null,
  channelTransferNo: null,
  failureCode: null,
  failureMessage: null,
  version: 3,
  ...change,
});

const ROWS = [
  withdrawal('WD01'),
  withdrawal('WD02', { approvalStage: 'PENDING_SECOND', firstApprovedByNameSnapshot: '陈财务' }),
  withdrawal('WD03', { approvalMode: 'AUTO', status: 'PAYOUT_PENDING', approvalStage: null }),
];

beforeEach(() => {
  fetchWithdrawals.mockReset();
  fetchWithdrawals.mockResolvedValue({
    items: ROWS,
    page: 1,
    pageSize: 20,
    pageCount: 1,
    total: 3,
    requestId: 'req-1',
  });
  decideWithdrawal.mockReset();
});

const open = (permissions = ['withdrawal.read', 'withdrawal.approve', 'financial.dual-approve']) =>
  renderScreen(<WithdrawalsScreen />, {
    path: '/finance-operations/payments/withdrawals',
    permissions,
  });

const rowOf = async (no: string) => (await screen.findByText(no)).closest('tr')!;

describe('withdrawal approval', { timeout: 60_000 }, () => {
  it('offers decisions by stage, none on AUTO, and the second review only with dual approval', async () => {
    open(['withdrawal.read', 'withdrawal.approve']);
    const first = await rowOf('WD01');
    expect(within(first).getByRole('button', { name: '批准' })).toBeEnabled();
    const second = await rowOf('WD02');
    expect(within(second).queryByRole('button', { name: '批准' })).toBeNull();
    expect(within(second).getByRole('button', { name: '独立复核' })).toBeDisabled();
    expect(within(second).getByRole('button', { name: '驳回' })).toBeEnabled();
    const auto = await rowOf('WD03');
    expect(
      within(auto)
        .getAllByRole('button')
        .map((b) => b.getAttribute('aria-label')),
    ).toEqual(['查看 WD03']);
  });

  it('approves without a note field and says what the reply decided', async () => {
    decideWithdrawal.mockResolvedValue(withdrawal('WD01', { approvalStage: 'PENDING_SECOND' }));
    const { user } = open();
    await user.click(within(await rowOf('WD01')).getByRole('button', { name: '批准' }));
    const dialog = await screen.findByRole('dialog', { name: '批准提现' });
    expect(within(dialog).getByText('¥1,280.00 / ¥12.80 / ¥1,267.20')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: '确认' }));
    await waitFor(() => expect(decideWithdrawal).toHaveBeenCalledTimes(1));
    expect(decideWithdrawal.mock.calls[0]?.[0]).toEqual({
      id: 'doc-WD01',
      action: 'approve',
      body: { expectedVersion: 3 },
    });
    await waitFor(() =>
      expect(getMessages().map((m) => m.text)).toContain(
        '一审已通过；按当前财务规则转交另一位管理员独立复核',
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('keeps a short rejection back and closes on a state conflict with the warning', async () => {
    decideWithdrawal.mockRejectedValue(
      new ApiError({ status: 409, code: 'WITHDRAWAL_STATE_CONFLICT', message: '提现状态已变化' }),
    );
    const { user } = open();
    await user.click(within(await rowOf('WD02')).getByRole('button', { name: '驳回' }));
    const dialog = await screen.findByRole('dialog', { name: '驳回提现' });
    const reason = within(dialog).getByRole('textbox', { name: '驳回原因' });
    await user.type(reason, 'abcd ');
    expect(within(dialog).getByText('驳回原因至少填写 5 个字符，当前 4 个。')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: '确认' })).toBeDisabled();
    await user.type(reason, '实名不符');
    await user.click(within(dialog).getByRole('button', { name: '确认' }));
    await waitFor(() =>
      expect(getMessages()).toContainEqual(
        expect.objectContaining({
          type: 'warning',
          text: '提现状态或版本已变化，已刷新列表，请重新核对',
        }),
      ),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(fetchWithdrawals.mock.calls.length).toBeGreaterThan(1);
  });

  it('shows the detail with the fee rate snapshot', async () => {
    const { user } = open();
    await user.click(within(await rowOf('WD01')).getByRole('button', { name: '查看 WD01' }));
    const dialog = await screen.findByRole('dialog', { name: '提现详情' });
    expect(within(dialog).getByText('¥12.80 · 2.50%')).toBeInTheDocument();
    expect(within(dialog).getByText('v3')).toBeInTheDocument();
  });
});
