import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { OrderDetail } from '../model/types';
import type { ModerationSubmission } from './model/reviewRules';
import type { Review } from './model/reviewTypes';
import ReviewsScreen from './ReviewsScreen';

const fetchReviews = vi.fn<() => Promise<PagedResult<Review>>>();
const sendModeration = vi.fn<(submission: ModerationSubmission, key: string) => Promise<void>>();
const resetReviewWindow =
  vi.fn<
    (
      input: { orderId: string; body: unknown },
      key: string,
    ) => Promise<{ reviewDeadlineAt?: string }>
  >();
const findOrderByNumber = vi.fn<(orderNo: string) => Promise<OrderDetail>>();

vi.mock('./api', () => ({
  reviewKeys: { all: ['reviews'], list: ['reviews', 'list'] },
  fetchReviews: () => fetchReviews(),
  sendModeration: (submission: ModerationSubmission, key: string) =>
    sendModeration(submission, key),
  resetReviewWindow: (input: { orderId: string; body: unknown }, key: string) =>
    resetReviewWindow(input, key),
}));
vi.mock('../api', () => ({
  orderKeys: { all: ['orders'], detail: (id: string) => ['orders', 'detail', id] },
  findOrderByNumber: (orderNo: string) => findOrderByNumber(orderNo),
}));

const review = (documentId: string, status: string, change: Partial<Review> = {}): Review => ({
  documentId,
  orderId: `order-${documentId}`,
  orderNo: `KR-${documentId}`,
  serviceProvider: { displayName: '夜枭', serviceProviderNo: 'D20001' },
  owner: { nickname: '小鱼', ownerNo: 'V10001' },
  isAnonymous: false,
  rating: 2,
  content: '开局有点慢',
  status,
  submittedAt: '2026-12-01T08:00:00Z',
  version: 3,
  ...change,
});

const ROWS = [
  review('r1', 'VISIBLE'),
  review('r2', 'HIDDEN', { isAnonymous: true, content: '' }),
  review('r3', 'DELETED', { rating: 5 }),
];
const ALL = ['review.read', 'review.moderate', 'review.window.reset', 'order.read'];

function renderReviews(permissions: readonly string[] = ALL) {
  return renderScreen(<ReviewsScreen />, { path: '/order-operations/reviews/list', permissions });
}

const conflict = () =>
  new ApiError({
    status: 409,
    code: 'ORDER_VERSION_CONFLICT',
    message: '评价版本已变化，请刷新后重试',
  });
/** Puts text into a field at once (typing it key by key only slows the test). */
async function fill(
  user: { click: (e: Element) => Promise<void>; paste: (t: string) => Promise<void> },
  field: HTMLElement,
  text: string,
) {
  await user.click(field);
  await user.paste(text);
}
const rowOf = (orderNo: string) => screen.getByRole('cell', { name: orderNo }).closest('tr')!;

beforeEach(() => {
  fetchReviews.mockReset();
  fetchReviews.mockResolvedValue({
    items: ROWS,
    page: 1,
    pageSize: 20,
    pageCount: 1,
    total: 3,
    requestId: 'q1',
  });
  sendModeration.mockReset();
  resetReviewWindow.mockReset();
  findOrderByNumber.mockReset();
});

describe('review list', () => {
  it('offers the moderation of each status, the order links and the reset by permission', async () => {
    renderReviews();
    await screen.findByRole('table', { name: '评价列表' });
    const actions = (orderNo: string) =>
      within(rowOf(orderNo))
        .queryAllByRole('button')
        .map((button) => button.getAttribute('aria-label'));
    expect(actions('KR-r1')).toEqual(['查看订单详情: KR-r1', '隐藏评价', '软删除评价']);
    expect(actions('KR-r2')).toEqual(['查看订单详情: KR-r2', '恢复评价', '软删除评价']);
    expect(actions('KR-r3')).toEqual(['查看订单详情: KR-r3']);
    expect(within(rowOf('KR-r2')).getByText('匿名')).toBeInTheDocument();
    expect(within(rowOf('KR-r2')).getByText('未填写文字评价')).toBeInTheDocument();
    expect(within(rowOf('KR-r1')).getByTitle('2 星评价')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '重置评价期限' })).toBeInTheDocument();
  });

  it('shows plain numbers and no actions to a reader', async () => {
    renderReviews(['review.read', 'review.window.reset']);
    await screen.findByRole('table', { name: '评价列表' });
    expect(within(rowOf('KR-r1')).queryAllByRole('button')).toEqual([]);
    expect(screen.queryByRole('button', { name: '重置评价期限' })).not.toBeInTheDocument();
  });
});

describe('moderation dialog', () => {
  async function openHide() {
    const rendered = renderReviews();
    await screen.findByRole('table', { name: '评价列表' });
    await rendered.user.click(within(rowOf('KR-r1')).getByRole('button', { name: '隐藏评价' }));
    const dialog = await screen.findByRole('dialog', { name: '隐藏评价' });
    return { ...rendered, dialog };
  }

  it('asks for five characters, then keeps the key of a failed submission until the reason changes', async () => {
    const { user, dialog } = await openHide();
    expect(within(dialog).getByText('v3')).toBeInTheDocument();
    const confirm = within(dialog).getByRole('button', { name: '确认隐藏评价' });
    const reason = within(dialog).getByLabelText('处理原因');
    await user.type(reason, '四个字符');
    expect(within(dialog).getByText('处理原因至少填写 5 个字')).toBeInTheDocument();
    expect(confirm).toBeDisabled();
    sendModeration.mockRejectedValue(
      new ApiError({ status: 0, code: 'NETWORK_ERROR', message: '网络连接失败' }),
    );
    await user.type(reason, '了');
    await user.click(confirm);
    await user.click(confirm);
    await user.type(reason, '吧');
    await user.click(confirm);
    await waitFor(() => expect(sendModeration).toHaveBeenCalledTimes(3));
    const [first, second, third] = sendModeration.mock.calls;
    expect(first![0]).toEqual({
      kind: 'visibility',
      reviewId: 'r1',
      body: { reason: '四个字符了', status: 'HIDDEN', expectedVersion: 3 },
    });
    expect(second![1]).toBe(first![1]);
    expect(third![1]).not.toBe(first![1]);
    expect(screen.getByRole('dialog', { name: '隐藏评价' })).toBeInTheDocument();
  });

  it('closes on a version conflict with its warning and reads the list again', async () => {
    const { user, dialog } = await openHide();
    sendModeration.mockRejectedValue(conflict());
    await fill(user, within(dialog).getByLabelText('处理原因'), '内容涉及辱骂');
    await user.click(within(dialog).getByRole('button', { name: '确认隐藏评价' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(getMessages().map((m) => [m.type, m.text])).toEqual([
      ['warning', '评价版本已变化，列表已刷新，请重新确认'],
    ]);
    await waitFor(() => expect(fetchReviews).toHaveBeenCalledTimes(2));
  });

  it('says what it did and closes', async () => {
    const { user, dialog } = await openHide();
    sendModeration.mockResolvedValue(undefined);
    await fill(user, within(dialog).getByLabelText('处理原因'), '内容涉及辱骂');
    await user.click(within(dialog).getByRole('button', { name: '确认隐藏评价' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(getMessages().map((m) => m.text)).toEqual(['评价已隐藏']);
  });
});

describe('review period reset dialog', () => {
  const order = (change: Partial<OrderDetail> = {}) =>
    ({
      documentId: 'o9',
      orderNo: 'KR202612010009',
      title: '巅峰赛冲分',
      status: 'COMPLETED',
      version: 4,
      review: null,
      ...change,
    }) as OrderDetail;

  async function openReset() {
    const rendered = renderReviews();
    await screen.findByRole('table', { name: '评价列表' });
    await rendered.user.click(screen.getByRole('button', { name: '重置评价期限' }));
    const dialog = await screen.findByRole('dialog', { name: '重置订单评价期限' });
    const number = within(dialog).getByLabelText('订单编号');
    return { ...rendered, dialog, number };
  }

  it('does not reset a completed order that has a review', async () => {
    const { user, dialog, number } = await openReset();
    findOrderByNumber.mockResolvedValue(order({ review: { documentId: 'r1', rating: 4 } }));
    await user.type(number, ' KR202612010009 {Enter}');
    expect(await within(dialog).findByText(/已有评价/)).toBeInTheDocument();
    expect(findOrderByNumber).toHaveBeenCalledWith('KR202612010009');
    expect(
      within(dialog).getByText('当前订单不符合“已完成/部分退款且尚未评价”的重置条件。'),
    ).toBeInTheDocument();
    expect(within(dialog).getByLabelText('重置原因')).toBeDisabled();
    expect(within(dialog).getByRole('button', { name: '确认重置' })).toBeDisabled();
  });

  it('reads the order again on a conflict and stays open; a changed number drops order and reason', async () => {
    const { user, dialog, number } = await openReset();
    findOrderByNumber.mockResolvedValueOnce(order()).mockResolvedValueOnce(order({ version: 5 }));
    await fill(user, number, 'KR202612010009');
    await user.click(within(dialog).getByRole('button', { name: '读取' }));
    expect(await within(dialog).findByText(/订单版本 v4/)).toBeInTheDocument();
    await fill(user, within(dialog).getByLabelText('重置原因'), '老板申请延长评价期');
    resetReviewWindow.mockRejectedValueOnce(
      new ApiError({
        status: 409,
        code: 'ORDER_VERSION_CONFLICT',
        message: '订单已被更新，请刷新后重试',
      }),
    );
    await user.click(within(dialog).getByRole('button', { name: '确认重置' }));
    expect(await within(dialog).findByText(/订单版本 v5/)).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: '重置订单评价期限' })).toBeInTheDocument();
    expect(getMessages().map((m) => [m.type, m.text])).toEqual([
      ['warning', '订单版本已变化，已读取最新状态，请重新确认'],
    ]);

    resetReviewWindow.mockResolvedValueOnce({ reviewDeadlineAt: '2026-12-21T07:39:00Z' });
    await user.click(within(dialog).getByRole('button', { name: '确认重置' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(resetReviewWindow.mock.calls.map(([input]) => input)).toEqual([
      { orderId: 'o9', body: { expectedVersion: 4, reason: '老板申请延长评价期' } },
      { orderId: 'o9', body: { expectedVersion: 5, reason: '老板申请延长评价期' } },
    ]);
    const deadline = new Date('2026-12-21T07:39:00Z');
    const two = (n: number) => String(n).padStart(2, '0');
    expect(getMessages().at(-1)?.text).toBe(
      `评价期限已重置至 ${deadline.getFullYear()}/${two(deadline.getMonth() + 1)}/${two(deadline.getDate())} ${two(deadline.getHours())}:${two(deadline.getMinutes())}`,
    );
  });

  it('drops the order and the reason once the number no longer matches', async () => {
    const { user, dialog, number } = await openReset();
    findOrderByNumber.mockResolvedValue(order());
    await user.type(number, 'KR202612010009{Enter}');
    await within(dialog).findByText(/订单版本 v4/);
    await fill(user, within(dialog).getByLabelText('重置原因'), '老板申请延长评价期');
    await user.type(number, '{Backspace}');
    expect(within(dialog).queryByText(/订单版本 v4/)).not.toBeInTheDocument();
    expect(within(dialog).getByLabelText('重置原因')).toHaveValue('');
    expect(within(dialog).getByRole('button', { name: '确认重置' })).toBeDisabled();
  });
});
