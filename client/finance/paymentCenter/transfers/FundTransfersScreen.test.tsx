import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { FundTransfer, PaymentPasswordStatus, ProviderChoice } from '../api';
import type { TransferBody } from '../model/transferRules';
import FundTransfersScreen from './FundTransfersScreen';

const fetchTransfers = vi.fn<() => Promise<PagedResult<FundTransfer>>>();
const createTransfer = vi.fn<(body: TransferBody, key: string) => Promise<FundTransfer>>();
const passwordStatus = vi.fn<() => Promise<PaymentPasswordStatus>>();
const providers: ProviderChoice[] = [
  { documentId: 'sp1', serviceProviderNo: 'D20001', displayName: '老K打野' },
  { documentId: 'sp2', serviceProviderNo: 'D20002', displayName: '小鹿射手' },
];

vi.mock('../api', async (original) => {
  const actual = await original<typeof import('../api')>();
  const { useQuery } = await import('@tanstack/react-query');
  return {
    ...actual,
    fetchTransfers: () => fetchTransfers(),
    createTransfer: (body: TransferBody, key: string) => createTransfer(body, key),
    usePaymentPasswordStatus: (enabled: boolean) =>
      useQuery({
        queryKey: ['test-password'],
        queryFn: () => passwordStatus(),
        enabled,
        retry: false,
      }),
    useProviderChoices: () =>
      useQuery({ queryKey: ['test-providers'], queryFn: () => Promise.resolve(providers) }),
  };
});

const transfer = (no: string, change: Partial<FundTransfer> = {}): FundTransfer => ({
  documentId: `doc-${no}`,
  transferNo: no,
  source: { displayName: '老K打野', serviceProviderNo: 'D20001', accountNo: 'WAD20001' },
  destination: null,
  destinationType: 'PLATFORM',
  amountMinor: '680000',
  dualApprovalThresholdMinorSnapshot: '500000',
  status: 'PENDING_SECOND',
  reason: '转让未完成订单后的劳务补偿',
  decisionReason: null,
  initiatedByAdminId: '1',
  initiatedByAdminName: '测试账号',
  initiatedAt: '2026-12-15T08:00:00Z',
  reviewedByAdminName: null,
  version: 1,
  ...change,
});

beforeEach(() => {
  fetchTransfers.mockReset();
  fetchTransfers.mockResolvedValue({
    items: [transfer('FT01'), transfer('FT02', { initiatedByAdminId: '9' })],
    page: 1,
    pageSize: 20,
    pageCount: 1,
    total: 2,
    requestId: 'req-1',
  });
  createTransfer.mockReset();
  passwordStatus.mockReset();
  passwordStatus.mockResolvedValue({ configured: true, lockedUntil: null });
});

const ALL = [
  'payment.read',
  'payment.transfer',
  'payment.credential.manage',
  'financial.dual-approve',
];
const open = (permissions = ALL) =>
  renderScreen(<FundTransfersScreen />, {
    path: '/finance-operations/payments/fund-transfers',
    permissions,
  });

type User = ReturnType<typeof open>['user'];

async function fillTransfer(user: User, dialog: HTMLElement, amount: string) {
  await user.click(within(dialog).getByRole('combobox', { name: '划出打手' }));
  await user.click(await screen.findByRole('option', { name: '老K打野 · D20001' }));
  await user.click(within(dialog).getByRole('combobox', { name: '收款打手' }));
  expect(await screen.findByRole('option', { name: '老K打野 · D20001' })).toHaveAttribute(
    'aria-disabled',
    'true',
  );
  await user.click(screen.getByRole('option', { name: '小鹿射手 · D20002' }));
  const amountField = within(dialog).getByRole('textbox', { name: '划转金额（元）' });
  await user.clear(amountField);
  await user.type(amountField, amount);
  const reason = within(dialog).getByRole('textbox', { name: '划转原因' });
  if (!(reason as HTMLTextAreaElement).value) await user.type(reason, '协作订单分成结算');
  await user.type(within(dialog).getByLabelText('支付密码'), '13a57901');
}

describe('fund transfers', { timeout: 60_000 }, () => {
  it('shows the initiator its own pending row and others the decisions', async () => {
    open();
    const own = (await screen.findByText('FT01')).closest('tr')!;
    expect(within(own).getByText('本人发起，等待其他管理员复核')).toBeInTheDocument();
    expect(within(own).queryByRole('button', { name: '独立复核' })).toBeNull();
    const other = screen.getByText('FT02').closest('tr')!;
    expect(within(other).getByRole('button', { name: '独立复核' })).toBeInTheDocument();
    expect(within(other).getAllByText('平台收款事实').length).toBeGreaterThan(0);
  });

  it('asks for a payment password first when none is set', async () => {
    passwordStatus.mockResolvedValue({ configured: false, lockedUntil: null });
    const { user } = open();
    await user.click(await screen.findByRole('button', { name: '新建划转' }));
    expect(await screen.findByRole('dialog', { name: '设置支付密码' })).toBeInTheDocument();
    expect(getMessages().map((m) => m.text)).toContain('请先设置当前管理员的支付密码');
  });

  it('says so when the password status cannot be read, and shows a lock', async () => {
    passwordStatus.mockRejectedValue(new ApiError({ status: 500, code: 'HTTP_500', message: 'x' }));
    const { user } = open();
    const start = await screen.findByRole('button', { name: '新建划转' });
    await waitFor(() => expect(start).toBeEnabled());
    await user.click(start);
    expect(getMessages().map((m) => m.text)).toContain('无法确认支付密码状态，请刷新后重试');
  });

  it('resends the same key after a timeout, a new one for a new amount, and none after a refusal', async () => {
    createTransfer
      .mockRejectedValueOnce(
        new ApiError({ status: 0, code: 'REQUEST_TIMEOUT', message: '请求超时' }),
      )
      .mockRejectedValueOnce(
        new ApiError({ status: 0, code: 'REQUEST_TIMEOUT', message: '请求超时' }),
      )
      .mockRejectedValueOnce(
        new ApiError({ status: 422, code: 'PAYMENT_PASSWORD_INCORRECT', message: '支付密码错误' }),
      )
      .mockResolvedValueOnce(transfer('FT09', { status: 'COMPLETED' }));
    const { user } = open();
    await user.click(await screen.findByRole('button', { name: '新建划转' }));
    const dialog = await screen.findByRole('dialog', { name: '新建资金划转' });
    await fillTransfer(user, dialog, '1000.5');
    const password = within(dialog).getByLabelText('支付密码');
    expect(password).toHaveValue('135790');
    const confirm = within(dialog).getByRole('button', { name: '确认划转' });
    await user.click(confirm);
    await waitFor(() => expect(createTransfer).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(password).toHaveValue(''));
    await user.type(password, '135790');
    await user.click(confirm);
    await waitFor(() => expect(createTransfer).toHaveBeenCalledTimes(2));
    const [firstBody, firstKey] = createTransfer.mock.calls[0]!;
    expect(firstBody).toEqual({
      sourceServiceProviderId: 'sp1',
      destinationType: 'SERVICE_PROVIDER',
      destinationServiceProviderId: 'sp2',
      amountMinor: '100050',
      reason: '协作订单分成结算',
      paymentPassword: '135790',
    });
    expect(createTransfer.mock.calls[1]?.[1]).toBe(firstKey);
    // A changed amount is another transfer: a new key.
    await fillTransfer(user, dialog, '1000.6');
    await user.click(confirm);
    await waitFor(() => expect(createTransfer).toHaveBeenCalledTimes(3));
    const thirdKey = createTransfer.mock.calls[2]?.[1];
    expect(thirdKey).not.toBe(firstKey);
    // The refusal settled that key: the same transfer again goes with a new one.
    await user.type(password, '135790');
    await user.click(confirm);
    await waitFor(() => expect(createTransfer).toHaveBeenCalledTimes(4));
    expect(createTransfer.mock.calls[3]?.[1]).not.toBe(thirdKey);
    await waitFor(() => expect(getMessages().map((m) => m.text)).toContain('资金划转已完成'));
  });
});
