import * as Popover from '@radix-ui/react-popover';
import { CalendarDays, ChevronLeft, ChevronRight, X } from 'lucide-react';
import {
  createContext,
  useContext,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from 'react';
import { Button } from '../ui/button';
import {
  accentBg,
  accentText,
  fieldSurface,
  focusRing,
  layer,
  mutedText,
  popupSurface,
  radius,
} from '../ui/tokens';
import {
  HOURS,
  RANGE_END_TIME,
  RANGE_START_TIME,
  initialFocusDay,
  isDisabledDay,
  isGridKey,
  isRangeInvalid,
  localDate,
  minuteOptions,
  monthGrid,
  monthOf,
  moveDay,
  parseValue,
  placeholderFor,
  rangeText,
  sameMonth,
  shiftMonth,
  toValue,
  valueText,
  type Month,
  type RangeValue,
} from './values';

/** The picker's clock; screens leave it alone, tests pin it. */
export const DatePickerClockContext = createContext<() => Date>(() => new Date());

export const INVALID_RANGE_TEXT = '结束时间不能早于开始时间';
const WEEKDAYS = ['日', '一', '二', '三', '四', '五', '六'];

type End = 'start' | 'end';

interface CommonProps {
  label?: string;
  placeholder?: string;
  /** Days before `min` or after `max` (YYYY-MM-DD) cannot be picked. */
  min?: string;
  max?: string;
  minuteStep?: number;
  clearable?: boolean;
  disabled?: boolean;
  readOnly?: boolean;
  invalid?: boolean;
  id?: string;
  className?: string;
  now?: () => Date;
}

export interface DateTimePickerProps extends CommonProps {
  value: string;
  onChange: (value: string) => void;
  /** false: a date only (YYYY-MM-DD). */
  withTime?: boolean;
  timeLegend?: string;
}

export interface DateRangePickerProps extends CommonProps {
  value: RangeValue;
  onChange: (value: RangeValue) => void;
  /** true: a date-and-time range (YYYY-MM-DDTHH:mm ends). */
  withTime?: boolean;
  startLabel?: string;
  endLabel?: string;
  startTimeLegend?: string;
  endTimeLegend?: string;
}

type PickerProps =
  ({ range: false } & DateTimePickerProps) | ({ range: true } & DateRangePickerProps);

/** One date, by default with time. */
export function DateTimePicker(props: DateTimePickerProps) {
  return <PickerField range={false} {...props} />;
}

/** A date range, or with `withTime` a date-and-time range. */
export function DateRangePicker(props: DateRangePickerProps) {
  return <PickerField range {...props} />;
}

function dayName(date: string): string {
  const { year, month } = monthOf(date);
  return `${year}年${month}月${Number(date.slice(8, 10))}日`;
}

function PickerField(props: PickerProps) {
  const contextClock = useContext(DatePickerClockContext);
  const clock = props.now ?? contextClock;
  const withTime = props.range ? props.withTime === true : props.withTime !== false;
  const clearable = props.clearable !== false;
  const labelId = useId();
  const valueId = useId();
  const triggerRef = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);

  const range: RangeValue = props.range ? props.value : { start: props.value, end: '' };
  const hasValue = range.start !== '' || range.end !== '';
  const rangeInvalid = props.range && isRangeInvalid(range);
  const text = props.range ? rangeText(range, withTime) : valueText(props.value, withTime);
  const placeholder = props.placeholder ?? placeholderFor(props.range, withTime);
  const locked = props.disabled === true || props.readOnly === true;

  const clear = () => {
    if (props.range) props.onChange({ start: '', end: '' });
    else props.onChange('');
    setOpen(false);
  };

  return (
    <div className={`flex min-w-0 flex-col gap-1 ${props.className ?? ''}`}>
      {props.label ? (
        <span id={labelId} className="text-xs font-medium text-slate-600 dark:text-slate-300">
          {props.label}
        </span>
      ) : null}
      <Popover.Root open={open && !locked} onOpenChange={(next) => setOpen(next && !locked)}>
        <div
          className={`relative flex h-8 min-w-0 items-center ${fieldSurface} ${
            props.invalid || rangeInvalid ? 'border-red-500 dark:border-red-500' : ''
          } ${props.disabled ? 'opacity-60' : ''}`}
        >
          <Popover.Trigger asChild>
            <button
              ref={triggerRef}
              id={props.id}
              type="button"
              disabled={props.disabled}
              aria-readonly={props.readOnly || undefined}
              aria-invalid={props.invalid || rangeInvalid || undefined}
              aria-labelledby={props.label ? `${labelId} ${valueId}` : undefined}
              className={`flex h-full min-w-0 flex-1 items-center gap-2 px-2.5 text-left text-sm ${radius} ${focusRing} disabled:cursor-not-allowed`}
            >
              <span id={valueId} className={`min-w-0 flex-1 truncate ${text ? '' : mutedText}`}>
                {text || placeholder}
              </span>
              <CalendarDays aria-hidden className={`h-4 w-4 shrink-0 ${mutedText}`} />
            </button>
          </Popover.Trigger>
          {clearable && hasValue && !locked ? (
            <button
              type="button"
              aria-label={props.label ? `清除${props.label}` : '清除日期时间'}
              onClick={clear}
              className={`mr-1 rounded p-0.5 text-slate-400 hover:text-slate-700 dark:hover:text-slate-200 ${focusRing}`}
            >
              <X aria-hidden className="h-3.5 w-3.5" />
            </button>
          ) : null}
        </div>
        <Popover.Portal>
          <Popover.Content
            align="start"
            sideOffset={4}
            aria-label={props.label ?? placeholder}
            onOpenAutoFocus={(event) => event.preventDefault()}
            className={`${layer.popup} w-[300px] p-3 text-sm ${popupSurface}`}
          >
            <PickerPopup
              props={props}
              range={range}
              withTime={withTime}
              clearable={clearable}
              today={localDate(clock())}
              onClear={clear}
              onClose={() => {
                setOpen(false);
                triggerRef.current?.focus();
              }}
              onCloseAfterPick={() => setOpen(false)}
            />
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>
    </div>
  );
}

interface PopupProps {
  props: PickerProps;
  range: RangeValue;
  withTime: boolean;
  clearable: boolean;
  today: string;
  onClear: () => void;
  onClose: () => void;
  onCloseAfterPick: () => void;
}

function PickerPopup({
  props,
  range,
  withTime,
  clearable,
  today,
  onClear,
  onClose,
  onCloseAfterPick,
}: PopupProps) {
  const start = parseValue(range.start);
  const end = parseValue(range.end);
  const [active, setActive] = useState<End>(() =>
    props.range && start.date && !end.date ? 'end' : 'start',
  );
  const [shown, setShown] = useState<Month>(() => monthOf(start.date ?? end.date ?? today));
  const [focusDay, setFocusDay] = useState<string>(() =>
    initialFocusDay({
      shown: monthOf(start.date ?? end.date ?? today),
      start: start.date,
      end: end.date,
      today,
      min: props.min,
      max: props.max,
    }),
  );
  const focusOnRender = useRef(true);

  const disabled = (day: string) => isDisabledDay(day, props.min, props.max);
  const days = useMemo(() => monthGrid(shown), [shown]);
  const rangeInvalid = props.range && isRangeInvalid(range);
  const low = start.date && end.date && start.date <= end.date ? start.date : null;
  const high = low ? end.date : null;

  const setEnd = (which: End, value: string) => {
    if (props.range) props.onChange({ ...range, [which]: value });
    else props.onChange(value);
  };

  const pick = (day: string) => {
    if (disabled(day)) return;
    setShown(monthOf(day));
    setFocusDay(day);
    if (props.range) {
      const current = active === 'start' ? start : end;
      const time = current.time ?? (active === 'start' ? RANGE_START_TIME : RANGE_END_TIME);
      setEnd(active, toValue(day, time, withTime));
      if (active === 'start') setActive('end');
      else if (!withTime) onCloseAfterPick();
    } else {
      setEnd('start', toValue(day, start.time, withTime));
      if (!withTime) onCloseAfterPick();
    }
  };

  const moveFocus = (day: string) => {
    if (disabled(day)) return;
    focusOnRender.current = true;
    setFocusDay(day);
    if (!sameMonth(day, shown)) setShown(monthOf(day));
  };

  const onGridKey = (event: KeyboardEvent<HTMLButtonElement>, day: string) => {
    if (!isGridKey(event.key)) return;
    event.preventDefault();
    moveFocus(moveDay(day, event.key));
  };

  const showMonth = (by: number) => {
    const next = shiftMonth(shown, by);
    setShown(next);
    setFocusDay(
      initialFocusDay({
        shown: next,
        start: start.date,
        end: end.date,
        today,
        min: props.min,
        max: props.max,
      }),
    );
  };

  const focusRef = (node: HTMLButtonElement | null) => {
    if (node && focusOnRender.current) {
      focusOnRender.current = false;
      node.focus();
    }
  };

  const startLabel = props.range
    ? (props.startLabel ?? (withTime ? '开始日期时间' : '开始日期'))
    : '';
  const endLabel = props.range ? (props.endLabel ?? (withTime ? '结束日期时间' : '结束日期')) : '';

  return (
    <div className="flex flex-col gap-3">
      {props.range ? (
        <div role="group" aria-label="选择范围端点" className="grid grid-cols-2 gap-2">
          {(['start', 'end'] as const).map((which) => {
            const name = which === 'start' ? startLabel : endLabel;
            const shownText = valueText(range[which], withTime);
            return (
              <div
                key={which}
                className={`relative flex min-w-0 items-stretch border ${radius} ${
                  active === which
                    ? 'border-[var(--krov-accent,#059669)]'
                    : 'border-slate-200 dark:border-slate-700'
                }`}
              >
                <button
                  type="button"
                  aria-pressed={active === which}
                  onClick={() => setActive(which)}
                  className={`flex min-w-0 flex-1 flex-col px-2 py-1 text-left ${radius} ${focusRing}`}
                >
                  <span className={`text-xs ${mutedText}`}>{name}</span>
                  <span className="truncate text-xs">{shownText || '未设置'}</span>
                </button>
                {shownText ? (
                  <button
                    type="button"
                    aria-label={`清除${name}`}
                    onClick={() => setEnd(which, '')}
                    className={`mr-1 self-center rounded p-0.5 text-slate-400 hover:text-slate-700 dark:hover:text-slate-200 ${focusRing}`}
                  >
                    <X aria-hidden className="h-3 w-3" />
                  </button>
                ) : null}
              </div>
            );
          })}
        </div>
      ) : null}

      <div className="flex items-center justify-between">
        <Button variant="ghost" size="icon" aria-label="上个月" onClick={() => showMonth(-1)}>
          <ChevronLeft aria-hidden className="h-4 w-4" />
        </Button>
        <span className="font-medium" aria-live="polite">
          {shown.year}年{shown.month}月
        </span>
        <Button variant="ghost" size="icon" aria-label="下个月" onClick={() => showMonth(1)}>
          <ChevronRight aria-hidden className="h-4 w-4" />
        </Button>
      </div>

      <div role="grid" aria-label={`${shown.year}年${shown.month}月`}>
        <div role="row" className="grid grid-cols-7">
          {WEEKDAYS.map((w) => (
            <span
              key={w}
              role="columnheader"
              aria-label={`星期${w}`}
              className={`py-1 text-center text-xs ${mutedText}`}
            >
              {w}
            </span>
          ))}
        </div>
        {[0, 1, 2, 3, 4, 5].map((week) => (
          <div role="row" key={week} className="grid grid-cols-7">
            {days.slice(week * 7, week * 7 + 7).map((day) => {
              const outside = !sameMonth(day, shown);
              const isToday = day === today;
              const selected = day === start.date || day === end.date;
              const inRange = low !== null && high !== null && day > low && day < high;
              const off = disabled(day);
              return (
                <span role="gridcell" key={day} aria-selected={selected} className="p-px">
                  <button
                    type="button"
                    ref={day === focusDay ? focusRef : undefined}
                    tabIndex={day === focusDay ? 0 : -1}
                    disabled={off}
                    aria-label={dayName(day)}
                    aria-current={isToday ? 'date' : undefined}
                    data-outside={outside || undefined}
                    data-in-range={inRange || undefined}
                    data-selected={selected || undefined}
                    onClick={() => pick(day)}
                    onKeyDown={(event) => onGridKey(event, day)}
                    onFocus={() => setFocusDay(day)}
                    className={`h-8 w-full text-xs tabular-nums ${radius} ${focusRing} disabled:cursor-not-allowed disabled:opacity-35 ${
                      selected
                        ? `${accentBg} font-medium text-white`
                        : inRange
                          ? 'bg-slate-100 dark:bg-slate-800'
                          : 'hover:bg-slate-100 dark:hover:bg-slate-800'
                    } ${outside && !selected ? 'text-slate-400 dark:text-slate-500' : ''} ${
                      isToday && !selected ? `font-semibold ${accentText}` : ''
                    }`}
                  >
                    {Number(day.slice(8, 10))}
                  </button>
                </span>
              );
            })}
          </div>
        ))}
      </div>

      {withTime ? (
        props.range ? (
          <div className="grid grid-cols-2 gap-2">
            <TimeLists
              legend={props.startTimeLegend ?? '开始时间'}
              parts={start}
              step={props.minuteStep}
              onTime={(time) =>
                setEnd('start', time === null ? '' : toValue(start.date ?? '', time, true))
              }
            />
            <TimeLists
              legend={props.endTimeLegend ?? '结束时间'}
              parts={end}
              step={props.minuteStep}
              onTime={(time) =>
                setEnd('end', time === null ? '' : toValue(end.date ?? '', time, true))
              }
            />
          </div>
        ) : (
          <TimeLists
            legend={props.timeLegend ?? '时间'}
            parts={start}
            step={props.minuteStep}
            onTime={(time) => {
              if (time !== null && start.date) setEnd('start', toValue(start.date, time, true));
            }}
          />
        )
      ) : null}

      {rangeInvalid ? (
        <p role="alert" className="text-xs text-red-600 dark:text-red-400">
          {INVALID_RANGE_TEXT}
        </p>
      ) : null}

      <div className="flex items-center justify-between gap-2 border-t border-slate-200 pt-2 dark:border-slate-700">
        <Button size="sm" variant="ghost" disabled={disabled(today)} onClick={() => pick(today)}>
          今天
        </Button>
        <div className="flex gap-2">
          {clearable ? (
            <Button size="sm" variant="ghost" onClick={onClear}>
              清空
            </Button>
          ) : null}
          <Button size="sm" variant="primary" onClick={onClose}>
            完成
          </Button>
        </div>
      </div>
    </div>
  );
}

interface TimeListsProps {
  legend: string;
  parts: { date: string | null; time: string | null };
  step: number | undefined;
  /** The new time of the end, or null when the empty entry was chosen. */
  onTime: (time: string | null) => void;
}

const selectClass = `h-7 min-w-0 flex-1 border px-1 text-xs tabular-nums ${fieldSurface} ${focusRing} disabled:opacity-50`;

function TimeLists({ legend, parts, step, onTime }: TimeListsProps) {
  const [hour = '', minute = ''] = parts.time ? parts.time.split(':') : [];
  const minutes = minuteOptions(step, parts.time ? minute : null);
  const off = parts.date === null;
  return (
    <fieldset disabled={off} className="flex min-w-0 flex-col gap-1">
      <legend className={`mb-1 text-xs ${mutedText}`}>{legend}</legend>
      <div className="flex gap-1">
        <select
          aria-label="时"
          value={hour}
          className={selectClass}
          onChange={(event) => {
            const h = event.target.value;
            onTime(h === '' ? null : `${h}:${minute || '00'}`);
          }}
        >
          <option value="">时</option>
          {HOURS.map((h) => (
            <option key={h} value={h}>
              {h}
            </option>
          ))}
        </select>
        <select
          aria-label="分"
          value={minute}
          className={selectClass}
          onChange={(event) => {
            const m = event.target.value;
            onTime(m === '' ? null : `${hour || '00'}:${m}`);
          }}
        >
          <option value="">分</option>
          {minutes.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
      </div>
    </fieldset>
  );
}
