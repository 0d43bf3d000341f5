import { useId, useState } from 'react';
import { Select } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import {
  minimumDecimals,
  rangeText,
  ratioText,
  storedText,
  toDisplay,
  toStored,
  unitHint,
  type DisplayUnit,
  type JsonValue,
  type Presentation,
} from '../../configuration-schema';

export interface UnitInputProps {
  label: string;
  presentation: Presentation;
  value: JsonValue;
  min: number | string;
  max: number | string | undefined;
  /** Replaces "允许范围：…" (list items: "每项允许范围：…"). */
  rangePrefix?: string;
  disabled: boolean;
  onValue: (value: JsonValue) => void;
  onEditError: (message: string | null) => void;
  editError: string | null;
}

const shows = (value: JsonValue, unit: DisplayUnit, p: Presentation, allowNegative: boolean) =>
  toDisplay(value, unit, minimumDecimals(p), allowNegative);

/** The unit the input starts in: the preferred one, else the largest that shows it exactly. */
function startUnit(p: Presentation, value: JsonValue, allowNegative: boolean): DisplayUnit {
  if (shows(value, p.preferred, p, allowNegative).ok) return p.preferred;
  const exact = [...p.units].reverse().find((u) => shows(value, u, p, allowNegative).ok);
  return exact ?? p.units[0] ?? p.preferred;
}

/** A number typed in a chosen unit and stored exactly in the field's own unit. */
export function UnitInput({
  label,
  presentation: p,
  value,
  min,
  max,
  rangePrefix = '允许范围：',
  disabled,
  onValue,
  onEditError,
  editError,
}: UnitInputProps) {
  const id = useId();
  const allowNegative = Number(min) < 0;
  const [unit, setUnit] = useState(() => startUnit(p, value, allowNegative));
  const [text, setText] = useState(() => {
    const shown = shows(value, unit, p, allowNegative);
    return shown.ok ? shown.value : String(value ?? '');
  });
  // After a switch to a unit the value is not exact in: empty means "keep the value".
  const [keepNote, setKeepNote] = useState<string | null>(null);

  const type = (next: string) => {
    setText(next);
    if (keepNote !== null && next.trim() === '') {
      onEditError(null);
      return;
    }
    const stored = toStored(next, unit, allowNegative, p.storedAs);
    if (!stored.ok) {
      onEditError(stored.message);
      return;
    }
    setKeepNote(null);
    onEditError(null);
    onValue(stored.value);
  };

  const choose = (label: string | null) => {
    const next = p.units.find((u) => u.label === label);
    if (!next || next === unit) return;
    setUnit(next);
    const shown = shows(value, next, p, allowNegative);
    if (shown.ok) {
      setText(shown.value);
      setKeepNote(null);
      onEditError(null);
      return;
    }
    const current = storedText(p, value);
    setText('');
    onEditError(null);
    setKeepNote(
      `当前配置${current ? `仍为 ${current}` : '不会改变'}；请输入新的${next.label}数值后才会修改，直接保存不会改变本字段。`,
    );
  };

  const range = rangeText(p, min, max);
  const current = storedText(p, value);
  const hint = `${range ? `${rangePrefix}${range}。` : ''}${unitHint(p)}${
    !editError && current ? ` 当前将保存为 ${current}。` : ''
  }`;
  const options = p.units.map((u) => {
    const describe =
      u.ratio === 1n
        ? `后端原始单位：${p.storedUnit}`
        : `1 ${u.label} = ${ratioText(u)} ${p.storedUnit}`;
    const exact = shows(value, u, p, allowNegative).ok;
    return {
      value: u.label,
      label: u.label,
      description: exact
        ? describe
        : `${describe}；当前值无法直接显示，切换后可输入新的${u.label}数值`,
    };
  });

  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <div className={`flex h-8 flex-1 items-center ${fieldSurface} ${focusRing}`}>
          {p.kind === 'money' ? <span className={`pl-2 text-sm ${mutedText}`}>¥</span> : null}
          <input
            id={id}
            aria-label={label}
            className="h-full w-full bg-transparent px-2 text-sm outline-none disabled:cursor-not-allowed"
            inputMode="decimal"
            placeholder={`请输入${unit.label}`}
            value={text}
            disabled={disabled}
            aria-invalid={editError ? true : undefined}
            onChange={(event) => type(event.target.value)}
            onBlur={() => {
              if (editError || (keepNote !== null && text.trim() === '')) return;
              const shown = shows(value, unit, p, allowNegative);
              if (shown.ok) setText(shown.value);
            }}
          />
        </div>
        {p.units.length > 1 ? (
          <Select
            aria-label={`${label}单位`}
            className="w-28"
            options={options}
            value={unit.label}
            disabled={disabled}
            onChange={choose}
          />
        ) : (
          <span className={`text-sm ${mutedText}`}>{unit.label}</span>
        )}
      </div>
      {keepNote ? <p className="text-xs text-amber-600">{keepNote}</p> : null}
      <p className={`text-xs ${mutedText}`}>{hint}</p>
    </div>
  );
}
