import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import { domainSchema, seedSettings } from '../configuration-schema';
import type { DomainRecord, DomainSave } from './api';
import DomainsScreen from './DomainsScreen';

const fetchDomain = vi.fn<(code: string) => Promise<DomainRecord>>();
const saveDomain = vi.fn<(save: DomainSave, key: string) => Promise<DomainRecord>>();

vi.mock('./api', () => ({
  configurationKeys: {
    all: ['configuration'],
    domain: (code: string) => ['configuration', 'configuration-domain', code],
    domains: ['configuration', 'domains'],
    history: ['configuration', 'history'],
    readiness: ['configuration', 'readiness'],
  },
  fetchDomain: (code: string) => fetchDomain(code),
  saveDomain: (save: DomainSave, key: string) => saveDomain(save, key),
}));

function record(code: string, change: Partial<DomainRecord> = {}): DomainRecord {
  const schema = domainSchema(code)!;
  return {
    domainCode: code,
    name: schema.name,
    description: `${schema.name}说明`,
    schemaVersion: schema.schemaVersion,
    version: 3,
    updatedAtBusiness: '2026-12-01T08:00:00Z',
    updatedByNameSnapshot: null,
    settings: seedSettings(schema),
    ...change,
  };
}

const PATH = '/system-management/configuration-domains/management';

function open(permissions: string[], at: string = PATH) {
  return renderScreen(<DomainsScreen />, { path: PATH, at, permissions });
}

async function openSection(title: string) {
  fireEvent.click(await screen.findByRole('button', { name: new RegExp(title) }));
}

beforeEach(() => {
  fetchDomain.mockImplementation((code) => Promise.resolve(record(code)));
  saveDomain.mockReset();
});

// Each test opens the whole editor; a loaded machine needs more than the default 5 s.
describe('configuration domains', { timeout: 30_000 }, () => {
  it('shows the catalog read-only and disables every other domain for a catalog reader', async () => {
    open(['configuration.catalog.read']);
    expect(await screen.findByText('只读模式')).toBeInTheDocument();
    expect(screen.getByText('当前账号仅拥有只读查看权限')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '订单履约' })).toBeDisabled();
    expect(screen.getByRole('button', { name: '商品目录' })).toHaveAttribute(
      'aria-current',
      'page',
    );
    await openSection('价格门槛');
    expect(screen.getByRole('textbox', { name: '套餐最低价格' })).toBeDisabled();
    expect(screen.getByText('修改人：系统初始化', { exact: false })).toBeInTheDocument();
  });

  it('starts an admin without a catalog code on the first accessible domain, its category open', async () => {
    open(['configuration.payment-settlement.manage']);
    expect(await screen.findByRole('heading', { name: '支付与结算' })).toBeInTheDocument();
    expect(fetchDomain).toHaveBeenCalledWith('PAYMENT_SETTLEMENT');
    expect(screen.getByRole('button', { name: '资金增长' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    expect(screen.queryByText('只读模式')).not.toBeInTheDocument();
  });

  it('opens the linked domain with its category expanded', async () => {
    open(['*'], `${PATH}?activeDomain=INFRASTRUCTURE`);
    expect(await screen.findByRole('heading', { name: '基础设施' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '系统治理' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    expect(screen.getByRole('button', { name: '业务运营' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
  });

  it('hides the footer when a value is changed and changed back', async () => {
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('提现审批');
    const input = screen.getByRole('textbox', { name: '最低提现金额' });
    expect(input).toHaveValue('10.00');
    fireEvent.change(input, { target: { value: '12' } });
    const footer = screen.getByRole('form', { name: '保存配置修改' });
    expect(within(footer).getByText('已修改 1 项')).toBeInTheDocument();
    fireEvent.change(input, { target: { value: '10' } });
    expect(screen.queryByRole('form', { name: '保存配置修改' })).not.toBeInTheDocument();
  });

  it('keeps 12.345 元 as an edit error that blocks saving, even with a reason', async () => {
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('提现审批');
    fireEvent.change(screen.getByRole('textbox', { name: '最低提现金额' }), {
      target: { value: '12.345' },
    });
    expect(screen.getByText('最多输入 2 位小数')).toBeInTheDocument();
    expect(screen.getByText('有未完成的输入，1 项有误')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText(/简要说明调整原因/), {
      target: { value: '调整门槛' },
    });
    expect(screen.getByRole('button', { name: '保存' })).toBeDisabled();
    fireEvent.submit(screen.getByRole('form', { name: '保存配置修改' }));
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'warning', text: '请先修正表单中标记的参数错误' }),
    ]);
  });

  it('refuses a reason of spaces only', async () => {
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('提现审批');
    fireEvent.change(screen.getByRole('textbox', { name: '最低提现金额' }), {
      target: { value: '12.30' },
    });
    fireEvent.change(screen.getByPlaceholderText(/简要说明调整原因/), { target: { value: '   ' } });
    expect(screen.getByRole('button', { name: '保存' })).toBeDisabled();
    fireEvent.submit(screen.getByRole('form', { name: '保存配置修改' }));
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'warning', text: '请填写本次修改原因' }),
    ]);
    expect(saveDomain).not.toHaveBeenCalled();
  });

  it('saves the changed keys with the loaded version and shows the new record', async () => {
    const saved = record('PAYMENT_SETTLEMENT', {
      version: 4,
      updatedByNameSnapshot: '管理员',
      settings: {
        ...seedSettings(domainSchema('PAYMENT_SETTLEMENT')!),
        minimumWithdrawalMinor: '1230',
      },
    });
    saveDomain.mockResolvedValue(saved);
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('提现审批');
    fireEvent.change(screen.getByRole('textbox', { name: '最低提现金额' }), {
      target: { value: '12.30' },
    });
    expect(
      screen.getByText(
        '允许范围：¥0.01 及以上。按元填写；后台以人民币分存储，1 元 = 100 分。 当前将保存为 1,230 人民币分。',
      ),
    ).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText(/简要说明调整原因/), {
      target: { value: '调整门槛' },
    });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await waitFor(() => expect(saveDomain).toHaveBeenCalled());
    expect(saveDomain.mock.calls[0]![0]).toEqual({
      code: 'PAYMENT_SETTLEMENT',
      expectedVersion: 3,
      reason: '调整门槛',
      changes: { minimumWithdrawalMinor: '1230' },
    });
    expect(await screen.findByText('数据 v4')).toBeInTheDocument();
    expect(getMessages()).toContainEqual(
      expect.objectContaining({ type: 'success', text: '支付与结算配置已更新' }),
    );
    expect(screen.queryByRole('form', { name: '保存配置修改' })).not.toBeInTheDocument();
  });

  it('reads the domain again on a version conflict and drops the edits', async () => {
    saveDomain.mockRejectedValue(
      new ApiError({
        status: 409,
        code: 'CONFIGURATION_VERSION_CONFLICT',
        message: '配置已被其他管理员修改，请重新加载后再提交',
      }),
    );
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('提现审批');
    fetchDomain.mockResolvedValue(
      record('PAYMENT_SETTLEMENT', {
        version: 4,
        settings: {
          ...seedSettings(domainSchema('PAYMENT_SETTLEMENT')!),
          minimumWithdrawalMinor: '5000',
        },
      }),
    );
    fireEvent.change(screen.getByRole('textbox', { name: '最低提现金额' }), {
      target: { value: '12.30' },
    });
    fireEvent.change(screen.getByPlaceholderText(/简要说明调整原因/), {
      target: { value: '调整门槛' },
    });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    expect(await screen.findByText('数据 v4')).toBeInTheDocument();
    expect(getMessages()).toContainEqual(
      expect.objectContaining({
        type: 'error',
        text: '配置已被其他管理员修改，请重新加载后再提交',
      }),
    );
    expect(screen.getByRole('textbox', { name: '最低提现金额' })).toHaveValue('50.00');
    expect(screen.queryByRole('form', { name: '保存配置修改' })).not.toBeInTheDocument();
  });

  it('treats unticking and ticking a choice again as no change', async () => {
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('高额复核与退款');
    const group = screen.getByRole('group', { name: '双人复核业务类型' });
    const boxes = within(group).getAllByRole('checkbox');
    fireEvent.click(boxes[1]!);
    expect(screen.getByText('提现、退款、调账和资金划转必须全部纳入双人复核')).toBeInTheDocument();
    fireEvent.click(boxes[1]!);
    expect(screen.queryByRole('form', { name: '保存配置修改' })).not.toBeInTheDocument();
  });

  it('keeps fixed fields disabled with their note', async () => {
    open(['*'], `${PATH}?activeDomain=PAYMENT_SETTLEMENT`);
    await openSection('充值');
    expect(screen.getByRole('switch', { name: '允许充值冲正' })).toBeDisabled();
    expect(screen.getAllByText('核心业务固定约束，不可在线变更').length).toBeGreaterThan(0);
  });
});
