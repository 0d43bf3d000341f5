import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import AppealsScreen from './AppealsScreen';
import type { DecisionBody } from './model/appealRules';
import type { ReviewAppeal } from './model/reviewTypes';

const fetchAppeals = vi.fn<() => Promise<PagedResult<ReviewAppeal>>>();
const decideAppeal =
  vi.fn<(input: { appealId: string; body: DecisionBody }, key: string) => Promise<void>>();

vi.mock('./api', () => ({
  appealKeys: { all: ['reviewAppeals'], list: ['reviewAppeals', 'list'] },
  reviewKeys: { all: ['reviews'], list: ['reviews', 'list'] },
  fetchAppeals: () => fetchAppeals(),
  decideAppeal: (input: { appealId: string; body: DecisionBody }, key: string) =>
    decideAppeal(input, key),
}));

const appeal = (documentId: string, change: Partial<ReviewAppeal> = {}): ReviewAppeal => ({
  documentId,
  appealNo: `RA-${documentId}`,
  appealIndex: 1,
  version: 2,
  status: 'PENDING',
  review: { order: { documentId: 'o1', orderNo: 'KR202612010001' } },
  serviceProvider: { displayName: '夜枭', serviceProviderNo: 'D20001' },
  expectedAction: 'MODIFY_RATING',
  reason: '老板误操作打了低分',
  originalRatingSnapshot: 2,
  originalContentSnapshot: '态度一般',
  suggestedRating: 4,
  suggestedContent: null,
  submittedAt: '2026-12-01T08:00:00Z',
  ...change,
});

const ROWS = [
  appeal('a1'),
  appeal('a2', {
    status: 'UPHELD',
    appliedAction: 'MODIFY_BOTH',
    resolvedRating: 4,
    resolvedContent: '整体不错',
    decisionReason: null,
    decidedByNameSnapshot: null,
    decidedAt: '2026-12-02T08:00:00Z',
  }),
  appeal('a3', { status: 'REJECTED', expectedAction: null, decisionReason: '证据不足' }),
];

type User = ReturnType<typeof renderScreen>['user'];

async function openDecision(permissions = ['review.read', 'review.moderate', 'order.read']) {
  const rendered = renderScreen(<AppealsScreen />, {
    path: '/order-operations/reviews/appeals',
    permissions,
  });
  await screen.findByRole('table', { name: '评价申诉列表' });
  const row = screen.getByText('RA-a1').closest('tr')!;
  await rendered.user.click(within(row).getByRole('button', { name: '处理评价申诉' }));
  const dialog = await screen.findByRole('dialog', { name: '处理评价申诉' });
  return { ...rendered, dialog };
}

async function choose(user: User, dialog: HTMLElement, field: string, option: string) {
  await user.click(within(dialog).getByRole('combobox', { name: field }));
  await user.click(await screen.findByRole('option', { name: option }));
}

async function fill(user: User, field: HTMLElement, text: string) {
  await user.clear(field);
  if (text) {
    await user.click(field);
    await user.paste(text);
  }
}

const submit = (dialog: HTMLElement) => within(dialog).getByRole('button', { name: '提交裁决' });

beforeEach(() => {
  fetchAppeals.mockReset();
  fetchAppeals.mockResolvedValue({
    items: ROWS,
    page: 1,
    pageSize: 20,
    pageCount: 1,
    total: 3,
    requestId: 'q1',
  });
  decideAppeal.mockReset();
});

describe('appeal list', () => {
  it('composes the result of decided appeals and offers a decision only on pending ones', async () => {
    renderScreen(<AppealsScreen />, {
      path: '/order-operations/reviews/appeals',
      permissions: ['review.read', 'review.moderate'],
    });
    await screen.findByRole('table', { name: '评价申诉列表' });
    const row = (no: string) => screen.getByText(no).closest('tr')!;
    expect(within(row('RA-a1')).getByText('尚未处理')).toBeInTheDocument();
    expect(within(row('RA-a2')).getByText('未记录裁决原因')).toBeInTheDocument();
    expect(within(row('RA-a2')).getByText('处理后：4 星 · 整体不错')).toBeInTheDocument();
    expect(within(row('RA-a2')).getByText(/^未知处理人 · /)).toBeInTheDocument();
    expect(within(row('RA-a3')).getByText('未说明诉求')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: '处理评价申诉' })).toHaveLength(1);
    // Without order.read the order number is plain text.
    expect(screen.queryByRole('button', { name: /查看订单详情/ })).not.toBeInTheDocument();
  });
});

describe('appeal decision dialog', () => {
  it('opens on REJECT and sends for each action only what it applies', async () => {
    const { user, dialog } = await openDecision();
    decideAppeal.mockResolvedValue(undefined);
    expect(within(dialog).getByRole('combobox', { name: '处理结论' })).toHaveTextContent('REJECT');
    await choose(user, dialog, '处理结论', 'UPHOLD');
    expect(within(dialog).getByRole('combobox', { name: '实际处理动作' })).toHaveTextContent(
      'MODIFY_RATING',
    );
    expect(within(dialog).getByLabelText('处理后星级')).toHaveValue(4);
    expect(within(dialog).queryByLabelText('处理后评价文字')).not.toBeInTheDocument();
    await fill(user, within(dialog).getByLabelText('裁决原因'), '聊天记录可证误操作');
    await user.click(submit(dialog));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(decideAppeal.mock.calls[0]![0]).toEqual({
      appealId: 'a1',
      body: {
        decision: 'UPHOLD',
        reason: '聊天记录可证误操作',
        expectedVersion: 2,
        appliedAction: 'MODIFY_RATING',
        resolvedRating: 4,
      },
    });
    expect(getMessages().map((m) => m.text)).toEqual(['申诉已判定成立并执行处理']);
  });

  it('sends neither rating nor text for DELETE', async () => {
    const { user, dialog } = await openDecision();
    decideAppeal.mockResolvedValue(undefined);
    await choose(user, dialog, '处理结论', 'UPHOLD');
    await choose(user, dialog, '实际处理动作', 'DELETE');
    await fill(user, within(dialog).getByLabelText('裁决原因'), '评价含辱骂内容');
    await user.click(submit(dialog));
    await waitFor(() => expect(decideAppeal).toHaveBeenCalledTimes(1));
    expect(decideAppeal.mock.calls[0]![0].body).toEqual({
      decision: 'UPHOLD',
      reason: '评价含辱骂内容',
      expectedVersion: 2,
      appliedAction: 'DELETE',
    });
  });

  it('keeps "提交裁决" disabled for a rating of 0 or 2.5', async () => {
    const { user, dialog } = await openDecision();
    await choose(user, dialog, '处理结论', 'UPHOLD');
    await fill(user, within(dialog).getByLabelText('裁决原因'), '聊天记录可证误操作');
    const rating = within(dialog).getByLabelText('处理后星级');
    for (const [value, enabled] of [
      ['0', false],
      ['2.5', false],
      ['3', true],
    ] as const) {
      await fill(user, rating, value);
      expect(submit(dialog).hasAttribute('disabled'), value).toBe(!enabled);
    }
  });

  it('repeats a failed decision with its key and takes a new one once the reason changes', async () => {
    const { user, dialog } = await openDecision();
    decideAppeal.mockRejectedValue(
      new ApiError({ status: 0, code: 'NETWORK_ERROR', message: '网络连接失败' }),
    );
    const reason = within(dialog).getByLabelText('裁决原因');
    await fill(user, reason, '证据不足，维持原评价');
    await user.click(submit(dialog));
    await waitFor(() => expect(decideAppeal).toHaveBeenCalledTimes(1));
    await user.click(submit(dialog));
    await waitFor(() => expect(decideAppeal).toHaveBeenCalledTimes(2));
    await fill(user, reason, '证据不足，维持原评价。');
    await user.click(submit(dialog));
    await waitFor(() => expect(decideAppeal).toHaveBeenCalledTimes(3));
    const keys = decideAppeal.mock.calls.map((call) => call[1]);
    expect(keys[1]).toBe(keys[0]);
    expect(keys[2]).not.toBe(keys[0]);
    expect(screen.getByRole('dialog', { name: '处理评价申诉' })).toBeInTheDocument();
  });

  it('closes on a conflict with its warning and reads the appeals again', async () => {
    const { user, dialog } = await openDecision();
    decideAppeal.mockRejectedValue(
      new ApiError({ status: 409, code: 'ORDER_VERSION_CONFLICT', message: '申诉已被处理' }),
    );
    await fill(user, within(dialog).getByLabelText('裁决原因'), '证据不足，维持原评价');
    await user.click(submit(dialog));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(getMessages().map((m) => [m.type, m.text])).toEqual([
      ['warning', '申诉已被其他管理员处理，列表已刷新'],
    ]);
    await waitFor(() => expect(fetchAppeals).toHaveBeenCalledTimes(2));
  });
});
