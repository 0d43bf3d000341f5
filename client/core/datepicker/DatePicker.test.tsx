import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { DateRangePicker, DateTimePicker, INVALID_RANGE_TEXT } from './DatePicker';
import type { RangeValue } from './values';

// The zone is pinned to UTC by the test config; "now" is 2026-12-15 09:07 local.
const now = () => new Date(Date.UTC(2026, 11, 15, 9, 7));

function Range(props: {
  initial?: RangeValue;
  withTime?: boolean;
  max?: string;
  min?: string;
  onChange?: (value: RangeValue) => void;
}) {
  const [value, setValue] = useState<RangeValue>(props.initial ?? { start: '', end: '' });
  return (
    <DateRangePicker
      label="创建时间"
      value={value}
      withTime={props.withTime}
      min={props.min}
      max={props.max}
      now={now}
      onChange={(next) => {
        setValue(next);
        props.onChange?.(next);
      }}
    />
  );
}

function Single(props: {
  initial?: string;
  withTime?: boolean;
  minuteStep?: number;
  label?: string;
}) {
  const [value, setValue] = useState(props.initial ?? '');
  return (
    <DateTimePicker
      label={props.label}
      value={value}
      withTime={props.withTime}
      minuteStep={props.minuteStep}
      now={now}
      onChange={setValue}
    />
  );
}

// The field's name is its label followed by its text; the clear button's begins with "清除".
const field = (label: string) => screen.getByRole('button', { name: new RegExp(`^${label}`) });
const day = (name: string) => screen.getByRole('button', { name });

// Keyboard-driven pop-ups are slow to simulate on a busy machine; the limit only guards hangs.
describe('date and time picker', { timeout: 30_000 }, () => {
  it('picks a date-and-time range by keyboard: 00:00 for the start, 23:59 for the end', async () => {
    const user = userEvent.setup({ delay: null });
    const changes = vi.fn();
    render(<Range withTime onChange={changes} />);
    await user.click(field('创建时间'));
    expect(screen.getByRole('grid', { name: '2026年12月' })).toBeInTheDocument();
    // Nothing set: the focus starts on today.
    expect(day('2026年12月15日')).toHaveFocus();
    expect(day('2026年12月15日')).toHaveAttribute('aria-current', 'date');
    await user.keyboard('{Home}{ArrowUp}{ArrowUp}{ArrowRight}{ArrowRight}');
    expect(day('2026年12月1日')).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(changes).toHaveBeenLastCalledWith({ start: '2026-12-01T00:00', end: '' });
    // The end is now the active end; the pop-up stays open.
    expect(screen.getByRole('button', { name: /结束日期时间/, pressed: true })).toBeInTheDocument();
    await user.keyboard('{End}{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(day('2026年12月26日')).toHaveFocus();
    await user.keyboard('{ArrowRight}{ArrowRight}{ArrowRight}{ArrowRight}{ArrowRight} ');
    expect(changes).toHaveBeenLastCalledWith({
      start: '2026-12-01T00:00',
      end: '2026-12-31T23:59',
    });
    expect(day('2026年12月15日')).toHaveAttribute('data-in-range');
    expect(day('2026年12月1日')).toHaveAttribute('data-selected');
    await user.click(screen.getByRole('button', { name: '完成' }));
    expect(screen.queryByRole('grid')).toBeNull();
    expect(field('创建时间')).toHaveFocus();
    expect(field('创建时间')).toHaveTextContent('2026-12-01 00:00 至 2026-12-31 23:59');
  });

  it('closes a date range after its end is picked, and marks outside days', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Range initial={{ start: '2026-12-10', end: '' }} />);
    await user.click(field('创建时间'));
    expect(day('2026年12月10日')).toHaveFocus();
    expect(day('2026年11月29日')).toHaveAttribute('data-outside');
    await user.click(day('2026年12月12日'));
    expect(screen.queryByRole('grid')).toBeNull();
    expect(field('创建时间')).toHaveTextContent('2026-12-10 至 2026-12-12');
  });

  it('moves between months by keyboard and refuses disabled days', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Range min="2026-12-03" max="2027-01-05" />);
    await user.click(field('创建时间'));
    await user.keyboard('{PageDown}');
    expect(screen.getByRole('grid', { name: '2027年1月' })).toBeInTheDocument();
    expect(day('2027年1月1日')).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(day('2027年1月1日')).toHaveFocus();
    expect(day('2027年1月8日')).toBeDisabled();
    // The first of December is before `min`: Page Up does nothing.
    await user.keyboard('{PageUp}');
    expect(screen.getByRole('grid', { name: '2027年1月' })).toBeInTheDocument();
    expect(day('2027年1月1日')).toHaveFocus();
    await user.keyboard('{ArrowLeft}');
    expect(screen.getByRole('grid', { name: '2026年12月' })).toBeInTheDocument();
    expect(day('2026年12月31日')).toHaveFocus();
    expect(day('2026年12月1日')).toBeDisabled();
  });

  it('focuses the first enabled day when the natural one is disabled', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Range min="2026-12-20" />);
    await user.click(field('创建时间'));
    expect(day('2026年12月20日')).toHaveFocus();
  });

  it('shows an inverted range as invalid; equal ends are valid', () => {
    const { rerender } = render(
      <DateRangePicker
        label="时间"
        value={{ start: '2026-12-02', end: '2026-12-01' }}
        now={now}
        onChange={() => {}}
      />,
    );
    expect(field('时间')).toHaveAttribute('aria-invalid', 'true');
    rerender(
      <DateRangePicker
        label="时间"
        value={{ start: '2026-12-01', end: '2026-12-01' }}
        now={now}
        onChange={() => {}}
      />,
    );
    expect(field('时间')).not.toHaveAttribute('aria-invalid');
  });

  it('says so inside the pop-up of an invalid range', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Range initial={{ start: '2026-12-02', end: '2026-12-01' }} />);
    await user.click(field('创建时间'));
    expect(screen.getByRole('alert')).toHaveTextContent(INVALID_RANGE_TEXT);
  });

  it('disables "今天" when today is past max, and picks today otherwise', async () => {
    const user = userEvent.setup({ delay: null });
    const { unmount } = render(<Range max="2026-12-14" />);
    await user.click(field('创建时间'));
    expect(screen.getByRole('button', { name: '今天' })).toBeDisabled();
    unmount();
    render(<Single withTime={false} label="发布日期" />);
    await user.click(field('发布日期'));
    await user.click(screen.getByRole('button', { name: '今天' }));
    expect(field('发布日期')).toHaveTextContent('2026-12-15');
  });

  it('clears through the field button and through the range end buttons', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Range initial={{ start: '2026-12-01', end: '2026-12-31' }} />);
    await user.click(field('创建时间'));
    const ends = screen.getByRole('group', { name: '选择范围端点' });
    await user.click(within(ends).getByRole('button', { name: '清除结束日期' }));
    expect(field('创建时间')).toHaveTextContent('2026-12-01 至 …');
    expect(within(ends).getByRole('button', { name: /结束日期/ })).toHaveTextContent('未设置');
    await user.click(screen.getByRole('button', { name: '清除创建时间' }));
    expect(field('创建时间')).toHaveTextContent('选择开始与结束日期');
    expect(screen.queryByRole('grid')).toBeNull();
  });

  it('names the clear button without a label, and hides it when read-only', () => {
    const { rerender } = render(
      <DateTimePicker value="2026-12-01T08:00" now={now} onChange={() => {}} />,
    );
    expect(screen.getByRole('button', { name: '清除日期时间' })).toBeInTheDocument();
    rerender(<DateTimePicker value="2026-12-01T08:00" readOnly now={now} onChange={() => {}} />);
    expect(screen.queryByRole('button', { name: '清除日期时间' })).toBeNull();
  });

  it('keeps the time of a single value and sets 00:00 when it had none', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single label="截止时间" initial="2026-12-01T18:30" />);
    await user.click(field('截止时间'));
    await user.click(day('2026年12月20日'));
    expect(field('截止时间')).toHaveTextContent('2026-12-20 18:30');
    // A date with time stays open after the pick.
    expect(screen.getByRole('grid')).toBeInTheDocument();
  });

  it('shows the default time for an out-of-range stored time', () => {
    render(<Single label="截止时间" initial="2026-12-01T25:10" />);
    expect(field('截止时间')).toHaveTextContent('2026-12-01 00:00');
  });

  it('fills the missing half of the time and keeps an off-step minute in the list', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single label="发布时间" initial="2026-12-01" minuteStep={15} />);
    await user.click(field('发布时间'));
    const time = screen.getByRole('group', { name: '时间' });
    await user.selectOptions(within(time).getByRole('combobox', { name: '时' }), '08');
    expect(field('发布时间')).toHaveTextContent('2026-12-01 08:00');
    const minutes = within(time).getByRole('combobox', { name: '分' });
    expect(
      within(minutes)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['分', '00', '15', '30', '45']);
    // The empty entry is ignored for a single value.
    await user.selectOptions(within(time).getByRole('combobox', { name: '时' }), '时');
    expect(field('发布时间')).toHaveTextContent('2026-12-01 08:00');
  });

  it('lists the current minute 07 beside a step of 15', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Single label="发布时间" initial="2026-12-01T08:07" minuteStep={15} />);
    await user.click(field('发布时间'));
    const minutes = screen.getByRole('combobox', { name: '分' });
    expect(
      within(minutes)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['分', '00', '07', '15', '30', '45']);
  });

  it('disables the time of an end without date, and the empty hour clears a range end', async () => {
    const user = userEvent.setup({ delay: null });
    render(<Range withTime initial={{ start: '2026-12-01T10:00', end: '' }} />);
    await user.click(field('创建时间'));
    const endTime = screen.getByRole('group', { name: '结束时间' });
    expect(within(endTime).getByRole('combobox', { name: '时' })).toBeDisabled();
    const startTime = screen.getByRole('group', { name: '开始时间' });
    await user.selectOptions(within(startTime).getByRole('combobox', { name: '分' }), '45');
    expect(field('创建时间')).toHaveTextContent('2026-12-01 10:45 至 …');
    await user.selectOptions(within(startTime).getByRole('combobox', { name: '时' }), '时');
    expect(field('创建时间')).toHaveTextContent('选择开始与结束日期时间');
  });
});
