import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Select } from './Select';
import { visibleRows, type SelectOption } from './selectModel';

const games: SelectOption[] = [
  {
    value: 'moba',
    label: 'MOBA',
    selectable: false,
    children: [
      { value: 'lol', label: 'League' },
      { value: 'dota', label: 'Dota', disabled: true },
      { value: 'hok', label: 'Honor' },
    ],
  },
  {
    value: 'fps',
    label: 'FPS',
    children: [{ value: 'val', label: 'Valor' }],
  },
  { value: 'card', label: 'Cards' },
];

const statuses: SelectOption[] = [
  { value: 'A', label: 'Alpha' },
  { value: 'B', label: 'Beta', disabled: true },
  { value: 'C', label: 'Charlie' },
  { value: 'D', label: 'Delta' },
  { value: 'E', label: 'Echo' },
  { value: 'CA', label: 'Cat' },
];

function Single(props: {
  options: SelectOption[];
  initial?: string | null;
  searchable?: boolean;
  clearable?: boolean;
}) {
  const [value, setValue] = useState<string | null>(props.initial ?? null);
  return (
    <>
      <Select
        label="状态"
        options={props.options}
        value={value}
        onChange={setValue}
        searchable={props.searchable}
        clearable={props.clearable}
      />
      <output data-testid="value">{value ?? ''}</output>
      <button type="button">after</button>
    </>
  );
}

function Multi(props: { initial?: string[]; tags?: boolean }) {
  const [value, setValue] = useState<string[]>(props.initial ?? []);
  return (
    <>
      <Select
        multiple
        label="状态"
        options={statuses}
        value={value}
        onChange={setValue}
        clearable
        tags={props.tags}
      />
      <output data-testid="value">{value.join(',')}</output>
    </>
  );
}

const combo = () => screen.getByRole('combobox', { name: '状态' });
const activeText = (list: HTMLElement) => {
  const id = list.getAttribute('aria-activedescendant');
  return id ? document.getElementById(id)?.textContent : null;
};

// Keyboard-driven pop-ups are slow to simulate on a busy machine; the limit only guards hangs.
describe('select control', { timeout: 30_000 }, () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('shows the placeholder and chooses by keyboard, skipping disabled options and wrapping', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={statuses} />);
    expect(combo()).toHaveTextContent('请选择');
    combo().focus();
    await user.keyboard('{ArrowDown}');
    const list = screen.getByRole('listbox', { name: '状态' });
    expect(list).toHaveFocus();
    expect(activeText(list)).toBe('Alpha');
    await user.keyboard('{ArrowDown}');
    expect(activeText(list)).toBe('Charlie');
    await user.keyboard('{End}');
    expect(activeText(list)).toBe('Cat');
    await user.keyboard('{ArrowDown}');
    expect(activeText(list)).toBe('Alpha');
    await user.keyboard('{ArrowUp}{Home}{ArrowDown}{Enter}');
    expect(screen.getByTestId('value')).toHaveTextContent('C');
    // A single choice closes the list and returns to the control.
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(combo()).toHaveFocus();
    expect(combo()).toHaveTextContent('Charlie');
  });

  it('jumps by letters typed within 500 ms, and starts afresh after a pause', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const user = userEvent.setup({ delay: null });
    render(<Single options={statuses} />);
    combo().focus();
    await user.keyboard('{ArrowDown}');
    const list = screen.getByRole('listbox');
    await user.keyboard('ca');
    expect(activeText(list)).toBe('Cat');
    vi.advanceTimersByTime(501);
    await user.keyboard('d');
    expect(activeText(list)).toBe('Delta');
    await user.keyboard('e');
    // "de" still matches Delta; a lone "e" would have gone to Echo.
    expect(activeText(list)).toBe('Delta');
    vi.advanceTimersByTime(501);
    await user.keyboard('e');
    expect(activeText(list)).toBe('Echo');
  });

  it('walks a tree: parents expand by Right, close by Left, and a child goes up by Left', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={games} />);
    combo().focus();
    await user.keyboard('{Enter}');
    const tree = screen.getByRole('tree', { name: '状态' });
    expect(
      within(tree)
        .getAllByRole('treeitem')
        .map((i) => i.textContent),
    ).toEqual(['MOBA', 'FPS', 'Cards']);
    expect(activeText(tree)).toBe('MOBA');
    await user.keyboard('{ArrowRight}');
    expect(within(tree).getByRole('treeitem', { name: 'MOBA' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    await user.keyboard('{ArrowDown}{ArrowDown}');
    // Dota is disabled and skipped.
    expect(activeText(tree)).toBe('Honor');
    await user.keyboard('{ArrowLeft}');
    expect(activeText(tree)).toBe('MOBA');
    await user.keyboard('{ArrowLeft}');
    expect(within(tree).getAllByRole('treeitem')).toHaveLength(3);
    // A parent that is not selectable only expands when pressed.
    await user.keyboard(' ');
    expect(screen.getByTestId('value')).toHaveTextContent('');
    expect(within(tree).getAllByRole('treeitem')).toHaveLength(6);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(screen.getByTestId('value')).toHaveTextContent('lol');
  });

  it('lets a selectable parent be chosen', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={games} />);
    await user.click(combo());
    await user.click(screen.getByRole('treeitem', { name: 'FPS' }));
    expect(screen.getByTestId('value')).toHaveTextContent('fps');
  });

  it('searches case-insensitively, keeps the parents of matches unfolded, and says when nothing matches', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={games} searchable />);
    await user.click(combo());
    const search = screen.getByRole('searchbox', { name: '搜索选项' });
    expect(search).toHaveFocus();
    await user.keyboard('VAL');
    expect(screen.getAllByRole('treeitem').map((i) => i.textContent)).toEqual(['FPS', 'Valor']);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(screen.getByTestId('value')).toHaveTextContent('val');
    await user.click(combo());
    await user.keyboard('zzz');
    expect(screen.getByRole('tree')).toHaveTextContent('没有匹配的选项');
    expect(screen.queryAllByRole('treeitem')).toHaveLength(0);
  });

  it('closes with Escape back on the control, and with Tab moving on', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={statuses} />);
    await user.click(combo());
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(combo()).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    await user.keyboard('{Tab}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('button', { name: 'after' })).toHaveFocus();
  });

  it('closes on a press outside', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={statuses} />);
    await user.click(combo());
    await user.click(screen.getByRole('button', { name: 'after' }));
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('clears the choice with "清空选择"', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={statuses} initial="A" clearable />);
    await user.click(screen.getByRole('button', { name: '清空选择' }));
    expect(screen.getByTestId('value')).toHaveTextContent('');
    expect(screen.queryByRole('button', { name: '清空选择' })).toBeNull();
  });

  it('shows at most three removable tags and "+n", toggling choices in place', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Multi initial={['A', 'C', 'D', 'E']} />);
    expect(screen.getByText('+1')).toBeInTheDocument();
    expect(
      screen.getAllByRole('button', { name: /^移除 / }).map((b) => b.getAttribute('aria-label')),
    ).toEqual(['移除 Alpha', '移除 Charlie', '移除 Delta']);
    await user.click(screen.getByRole('button', { name: '移除 Charlie' }));
    expect(screen.getByTestId('value')).toHaveTextContent('A,D,E');
    expect(screen.queryByText('+1')).toBeNull();
    await user.click(combo());
    const list = screen.getByRole('listbox');
    expect(list).toHaveAttribute('aria-multiselectable', 'true');
    await user.click(within(list).getByRole('option', { name: 'Cat' }));
    await user.click(within(list).getByRole('option', { name: 'Alpha' }));
    // Multiple choice stays open.
    expect(screen.getByTestId('value')).toHaveTextContent('D,E,CA');
    expect(within(list).getByRole('option', { name: 'Cat' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    await user.click(screen.getByRole('button', { name: '清空选择' }));
    expect(screen.getByTestId('value')).toHaveTextContent('');
  });

  it('joins the labels with "、" without tags', () => {
    render(<Multi initial={['A', 'C', 'D', 'E']} tags={false} />);
    expect(combo()).toHaveTextContent('Alpha、Charlie、Delta、Echo');
  });

  it('does not open while disabled', async () => {
    const user = userEvent.setup({ delay: null });
    render(
      <Select aria-label="类型" options={statuses} value={null} onChange={() => {}} disabled />,
    );
    await user.click(screen.getByRole('combobox', { name: '类型' }));
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('select control over a long list', { timeout: 30_000 }, () => {
  const providers: SelectOption[] = Array.from({ length: 5000 }, (_, i) => ({
    value: `p${i + 1}`,
    label: `打手 ${String(i + 1).padStart(4, '0')}`,
    description: i % 2 ? '暂不可接单' : '可派单',
    disabled: i % 2 === 1,
    badge: i === 0 ? '老板指定' : undefined,
  }));
  const drawn = (list: HTMLElement) => within(list).queryAllByRole('option');
  // jsdom lays nothing out: give every element the height of an open list.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(280);
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('draws only a window of the options, each telling its place among all', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={providers} searchable />);
    await user.click(combo());
    const list = screen.getByRole('listbox', { name: '状态' });
    const options = drawn(list);
    expect(options.length).toBeGreaterThan(0);
    expect(options.length).toBeLessThan(50);
    expect(options[0]).toHaveAttribute('aria-setsize', '5000');
    expect(options[0]).toHaveAttribute('aria-posinset', '1');
    expect(options[0]).toHaveTextContent('老板指定');
    expect(options[0]).toHaveTextContent('可派单');
    expect(options[1]).toHaveAttribute('aria-disabled', 'true');
  });

  it('keeps the active option drawn as the keyboard moves it past the window', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={providers} searchable />);
    await user.click(combo());
    const list = screen.getByRole('listbox');
    const search = screen.getByRole('searchbox');
    await user.keyboard('{ArrowUp}');
    // Wrapping up from the first lands on the last enabled one, far outside the window.
    expect(activeText(search)).toContain('打手 4999');
    const last = document.getElementById(search.getAttribute('aria-activedescendant') ?? '');
    expect(last).toHaveAttribute('aria-posinset', '4999');
    expect(drawn(list).length).toBeLessThan(60);
    await user.keyboard('{Enter}');
    expect(screen.getByTestId('value')).toHaveTextContent('p4999');
  });

  it('searches over every option, not only the drawn ones', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={providers} searchable />);
    await user.click(combo());
    await user.keyboard('4321');
    const list = screen.getByRole('listbox');
    expect(drawn(list).map((o) => o.textContent)).toEqual([expect.stringContaining('打手 4321')]);
    // Under the windowing size the rows are drawn plainly again.
    expect(drawn(list)[0]).not.toHaveAttribute('aria-setsize');
    await user.keyboard('{Enter}');
    expect(screen.getByTestId('value')).toHaveTextContent('p4321');
  });

  it('opens at a chosen option deep in the list', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single options={providers} initial="p3001" />);
    combo().focus();
    await user.keyboard('{ArrowDown}');
    const list = screen.getByRole('listbox');
    expect(activeText(list)).toContain('打手 3001');
    await user.keyboard('{ArrowDown}{ArrowDown}{Enter}');
    expect(screen.getByTestId('value')).toHaveTextContent('p3005');
  });
});

describe('visible rows', () => {
  it.each<[string, string[], string[]]>([
    ['', [], ['MOBA', 'FPS', 'Cards']],
    ['', ['moba'], ['MOBA', 'League', 'Dota', 'Honor', 'FPS', 'Cards']],
    ['o', [], ['MOBA', 'Dota', 'Honor', 'FPS', 'Valor']],
    ['ca', [], ['Cards']],
    ['moba', [], ['MOBA']],
    ['  ', ['fps'], ['MOBA', 'FPS', 'Valor', 'Cards']],
  ])('search %j with %j unfolded shows %j', (search, open, labels) => {
    expect(visibleRows(games, new Set(open), search).map((r) => r.option.label)).toEqual(labels);
  });
});
