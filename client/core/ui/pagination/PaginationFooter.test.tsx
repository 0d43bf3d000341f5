import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { PaginationFooter, type PaginationFooterProps } from './PaginationFooter';

const setup = (props: Partial<PaginationFooterProps>) => {
  const onPageChange = vi.fn();
  const onPageSizeChange = vi.fn();
  render(
    <PaginationFooter
      total={0}
      page={1}
      pageCount={0}
      noun="条记录"
      onPageChange={onPageChange}
      onPageSizeChange={onPageSizeChange}
      {...props}
    />,
  );
  return { onPageChange, onPageSizeChange };
};

const prev = () => screen.getByRole('button', { name: '上一页' });
const next = () => screen.getByRole('button', { name: '下一页' });

describe('pagination footer', () => {
  it.each<[string, Partial<PaginationFooterProps>, string, boolean, boolean]>([
    ['an empty list', { total: 0, page: 1, pageCount: 0 }, '1 / 1 页', true, true],
    ['the first of three pages', { total: 45, page: 1, pageCount: 3 }, '1 / 3 页', true, false],
    ['a middle page', { total: 45, page: 2, pageCount: 3 }, '2 / 3 页', false, false],
    ['the last page', { total: 45, page: 3, pageCount: 3 }, '3 / 3 页', false, true],
    [
      'a middle page while reading',
      { total: 45, page: 2, pageCount: 3, loading: true },
      '2 / 3 页',
      true,
      true,
    ],
    ['a page count of 0 on page 4', { total: 0, page: 4, pageCount: 0 }, '1 / 1 页', false, true],
  ])('on %s shows %s', (_name, props, pageText, prevOff, nextOff) => {
    setup(props);
    expect(screen.getByText(pageText)).toBeInTheDocument();
    expect(prev().hasAttribute('disabled')).toBe(prevOff);
    expect(next().hasAttribute('disabled')).toBe(nextOff);
  });

  it('shows the total with its noun and the request id when there is one', () => {
    setup({ total: 45, page: 1, pageCount: 3, requestId: 'req-9f2' });
    expect(screen.getByText('共 45 条记录')).toBeInTheDocument();
    expect(screen.getByText('请求 ID：req-9f2')).toBeInTheDocument();
  });

  it('leaves the request id out when there is none', () => {
    setup({ requestId: '' });
    expect(screen.queryByText(/请求 ID/)).toBeNull();
  });

  it('turns pages and changes the page size', async () => {
    const user = userEvent.setup({ delay: null });
    const { onPageChange, onPageSizeChange } = setup({ total: 45, page: 2, pageCount: 3 });
    await user.click(next());
    await user.click(prev());
    expect(onPageChange.mock.calls).toEqual([[3], [1]]);
    const size = screen.getByRole('combobox', { name: '每页' });
    expect(size).toHaveTextContent('20 条');
    await user.click(size);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      '10 条',
      '20 条',
      '50 条',
    ]);
    await user.click(screen.getByRole('option', { name: '50 条' }));
    expect(onPageSizeChange).toHaveBeenCalledWith(50);
  });
});
