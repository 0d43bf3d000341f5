import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import { DataTable } from './DataTable';
import { FilterBar, type FilterField } from './FilterBar';
import type { AppliedQuery } from './appliedQuery';
import { PagedTable } from './PagedTable';
import { usePagedList } from './usePagedList';

interface Row {
  id: string;
  name: string;
}

interface Filter {
  keyword: string;
  from: string;
  to: string;
}

const DEFAULTS: Filter = { keyword: '', from: '', to: '' };

const FIELDS: readonly FilterField<Filter>[] = [
  { kind: 'text', key: 'keyword', label: '关键词' },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '创建时间范围',
    startLabel: '创建开始',
    endLabel: '创建结束',
  },
];

type Fetch = (
  query: AppliedQuery,
  paging: { page: number; pageSize: number },
) => Promise<PagedResult<Row>>;

function List({ fetch, initial }: { fetch: Fetch; initial?: Filter }) {
  const list = usePagedList({
    key: ['things'],
    fetch: (query, paging) => fetch(query, paging),
    defaults: DEFAULTS,
    initial,
    toQuery: (filter: Filter): AppliedQuery =>
      filter.keyword.trim() ? { keyword: filter.keyword.trim() } : {},
    enabled: true,
  });
  return (
    <>
      <FilterBar list={list} fields={FIELDS} idPrefix="things" />
      <button onClick={list.refresh}>刷新</button>
      <PagedTable
        list={list}
        label="事项列表"
        columns={[{ id: 'name', header: '名称', cell: (row: Row) => row.name }]}
        rowKey={(row) => row.id}
        texts={{ loading: '正在读取…', failed: '无法读取事项', empty: '暂无事项' }}
        noun="条记录"
      />
    </>
  );
}

/** With the window's own cache policy: fresh for 30 s, failures to the global message. */
function renderList(fetch: Fetch, initial?: Filter) {
  return renderScreen(<List fetch={fetch} initial={initial} />, { path: '/things' });
}

const rows = (...names: string[]) => names.map((name) => ({ id: name, name }));

function pageOf(items: Row[], page: number, pageCount: number, total: number): PagedResult<Row> {
  return { items, page, pageSize: 20, pageCount, total, requestId: '' };
}

describe('usePagedList', () => {
  it('reads again on "查询" with an unchanged filter', async () => {
    const fetch = vi.fn<Fetch>(async () => pageOf(rows('甲'), 1, 1, 1));
    const user = userEvent.setup({ delay: null });
    renderList(fetch);
    await screen.findByText('甲');
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
    expect(fetch.mock.calls[1]).toEqual([{}, { page: 1, pageSize: 20 }]);
  });

  it('keeps an edited filter out of force until "查询", and "重置" restores the defaults', async () => {
    const fetch = vi.fn<Fetch>(async () => pageOf(rows('甲'), 1, 1, 1));
    const user = userEvent.setup({ delay: null });
    renderList(fetch);
    await screen.findByText('甲');
    await user.type(screen.getByRole('textbox', { name: '关键词' }), ' 乙 ');
    expect(fetch).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: '查询' }));
    await waitFor(() =>
      expect(fetch).toHaveBeenLastCalledWith({ keyword: '乙' }, expect.anything()),
    );
    await user.click(screen.getByRole('button', { name: '重置' }));
    expect(screen.getByRole('textbox', { name: '关键词' })).toHaveValue('');
  });

  it('moves to the new last page when its last row goes, reading it from the server', async () => {
    // Two pages; while page 2 is shown its only row goes and the list shrinks to one page,
    // whose rows changed too since page 1 was cached.
    let shrunk = false;
    const fetch = vi.fn<Fetch>(async (_query, { page }) => {
      if (!shrunk) return page === 1 ? pageOf(rows('甲'), 1, 2, 21) : pageOf(rows('乙'), 2, 2, 21);
      return page === 1 ? pageOf(rows('丙'), 1, 1, 20) : pageOf([], 2, 1, 20);
    });
    const user = userEvent.setup({ delay: null });
    renderList(fetch);
    await screen.findByText('甲');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    await screen.findByText('乙');
    shrunk = true;
    await user.click(screen.getByRole('button', { name: '刷新' }));
    expect(await screen.findByText('丙')).toBeInTheDocument();
    expect(fetch.mock.calls.map(([, paging]) => paging.page)).toEqual([1, 2, 2, 1]);
    expect(screen.getByText('共 20 条记录')).toBeInTheDocument();
    expect(screen.getByText('1 / 1 页')).toBeInTheDocument();
  });

  it('returns to page 1 when the page size changes', async () => {
    const fetch = vi.fn<Fetch>(async (_query, { page, pageSize }) =>
      pageOf(rows(`第${page}页/${pageSize}`), page, 3, 60),
    );
    const user = userEvent.setup({ delay: null });
    renderList(fetch);
    await screen.findByText('第1页/20');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    await screen.findByText('第2页/20');
    await user.click(screen.getByRole('combobox', { name: '每页' }));
    await user.click(await screen.findByRole('option', { name: '50 条' }));
    expect(await screen.findByText('第1页/50')).toBeInTheDocument();
    expect(fetch).toHaveBeenLastCalledWith({}, { page: 1, pageSize: 50 });
  });

  it('shows a failed read once: in the table, not also as a global message', async () => {
    const fetch = vi.fn<Fetch>(async () => {
      throw new ApiError({ status: 503, code: 'HTTP_503', message: '服务暂时不可用，请稍后重试' });
    });
    renderList(fetch);
    // The read policy tries a 5xx once more (after a second) before the table says so.
    const failure = await screen.findByRole('alert', {}, { timeout: 4000 });
    expect(within(failure).getByText('无法读取事项')).toBeInTheDocument();
    expect(within(failure).getByText('服务暂时不可用，请稍后重试')).toBeInTheDocument();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(getMessages()).toEqual([]);
  });
});

describe('FilterBar date range', () => {
  it('names the picker, its pop-up and its clear button by the field label', async () => {
    const user = userEvent.setup({ delay: null });
    renderList(async () => pageOf([], 1, 0, 0), {
      keyword: '',
      from: '2026-12-01T00:00',
      to: '2026-12-02T23:59',
    });
    const trigger = screen.getByRole('button', { name: /^创建时间范围/ });
    expect(screen.getByRole('button', { name: '清除创建时间范围' })).toBeInTheDocument();
    await user.click(trigger);
    expect(await screen.findByRole('dialog', { name: '创建时间范围' })).toBeInTheDocument();
  });

  it('blocks "查询" and says so under the field while the range is reversed', () => {
    renderList(async () => pageOf([], 1, 0, 0), {
      keyword: '',
      from: '2026-12-02T00:00',
      to: '2026-12-01T23:59',
    });
    expect(screen.getByText('结束时间不能早于开始时间')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '查询' })).toBeDisabled();
  });
});

describe('DataTable keyboard', () => {
  it('moves between rows with the arrow keys and opens the focused row with Enter', async () => {
    const opened: string[] = [];
    const user = userEvent.setup({ delay: null });
    render(
      <DataTable
        label="事项列表"
        columns={[{ id: 'name', header: '名称', cell: (row: Row) => row.name }]}
        rows={rows('甲', '乙', '丙')}
        rowKey={(row) => row.id}
        texts={{ loading: '正在读取…', failed: '无法读取事项', empty: '暂无事项' }}
        loading={false}
        error={null}
        onRetry={() => undefined}
        onRowOpen={(row) => opened.push(row.name)}
      />,
    );
    const [first, second] = screen.getAllByRole('row').slice(1);
    await user.tab();
    expect(first).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(second).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(opened).toEqual(['乙']);
  });
});
