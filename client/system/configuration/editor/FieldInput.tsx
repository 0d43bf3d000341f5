import * as Switch from '@radix-ui/react-switch';
import { label as dictionaryLabel, useDictionary } from '@/core/dictionaries';
import { Button, Select } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import {
  fieldPresentation,
  type FieldRule,
  type JsonValue,
  type ScalarRule,
} from '../../configuration-schema';
import { tickedValues } from '../model/editor';
import { UnitInput } from './UnitInput';

export interface FieldInputProps {
  fieldKey: string;
  label: string;
  rule: FieldRule;
  value: JsonValue;
  loaded: JsonValue;
  disabled: boolean;
  onChange: (value: JsonValue) => void;
  /** An edit error of the field or of one of its items ("key[2]"); null clears it. */
  onEditError: (editKey: string, message: string | null) => void;
  editErrors: Readonly<Record<string, string>>;
}

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing} disabled:cursor-not-allowed disabled:opacity-60`;

const WEEKDAYS = ['周一', '周二', '周三', '周四', '周五', '周六', '周日'];
const WEEKDAY_OPTIONS = WEEKDAYS.map((text, i) => ({ value: String(i + 1), label: text }));
const HOUR_OPTIONS = Array.from({ length: 24 }, (_, h) => ({
  value: String(h),
  label: `${String(h).padStart(2, '0')}:00`,
}));

export function Toggle({
  label,
  checked,
  disabled,
  onText,
  offText,
  onChange,
}: {
  label: string;
  checked: boolean;
  disabled: boolean;
  onText: string;
  offText: string;
  onChange: (checked: boolean) => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <Switch.Root
        aria-label={label}
        checked={checked}
        disabled={disabled}
        onCheckedChange={onChange}
        className={`relative h-5 w-9 shrink-0 rounded-full bg-slate-300 transition-colors data-[state=checked]:bg-emerald-600 disabled:cursor-not-allowed disabled:opacity-60 dark:bg-slate-600 ${focusRing}`}
      >
        <Switch.Thumb className="block h-4 w-4 translate-x-0.5 rounded-full bg-white shadow transition-transform data-[state=checked]:translate-x-[18px]" />
      </Switch.Root>
      <span className={`text-sm ${mutedText}`}>{checked ? onText : offText}</span>
    </div>
  );
}

function EnumChoice({
  label,
  rule,
  value,
  disabled,
  onChange,
}: {
  label: string;
  rule: Extract<ScalarRule, { type: 'enum' }>;
  value: JsonValue;
  disabled: boolean;
  onChange: (value: string) => void;
}) {
  const dictionary = useDictionary(rule.dictionaryCode ?? '');
  const options = rule.values.map((v) => ({
    value: v,
    label: rule.dictionaryCode ? dictionaryLabel(dictionary, v) : v,
  }));
  return (
    <Select
      aria-label={label}
      options={options}
      value={typeof value === 'string' ? value : ''}
      disabled={disabled}
      onChange={(next) => {
        if (next !== null) onChange(next);
      }}
    />
  );
}

/** A number field: an emptied field holds "", a whole or decimal number its number. */
function numberOf(text: string, rule: ScalarRule): JsonValue {
  if (rule.type === 'money') return text.trim();
  if (text.trim() === '') return '';
  const n = Number(text);
  return /^-?\d+(\.\d+)?$/.test(text.trim()) && Number.isFinite(n) ? n : text;
}

function ScalarInput({
  label,
  rule,
  value,
  disabled,
  onChange,
}: {
  label: string;
  rule: ScalarRule;
  value: JsonValue;
  disabled: boolean;
  onChange: (value: JsonValue) => void;
}) {
  switch (rule.type) {
    case 'boolean':
      return (
        <Toggle
          label={label}
          checked={value === true}
          disabled={disabled}
          onText="已开启"
          offText="已关闭"
          onChange={onChange}
        />
      );
    case 'enum':
      return (
        <EnumChoice
          label={label}
          rule={rule}
          value={value}
          disabled={disabled}
          onChange={onChange}
        />
      );
    case 'string':
      return (
        <input
          aria-label={label}
          className={inputClass}
          value={typeof value === 'string' ? value : ''}
          disabled={disabled}
          onChange={(event) => {
            const text = event.target.value;
            onChange(text === '' && rule.nullable ? null : text);
          }}
        />
      );
    default:
      return (
        <input
          aria-label={label}
          className={inputClass}
          inputMode="decimal"
          value={value === null || value === undefined ? '' : String(value)}
          disabled={disabled}
          onChange={(event) => onChange(numberOf(event.target.value, rule))}
        />
      );
  }
}

const ROW_LABELS: Readonly<Record<string, string>> = {
  level: '等级',
  minPoints: '最低积分',
  eventType: '成长事件',
  enabled: '启用',
};

function newRow(fields: Readonly<Record<string, ScalarRule>>): Record<string, JsonValue> {
  const row: Record<string, JsonValue> = {};
  for (const [name, rule] of Object.entries(fields)) {
    if (rule.type === 'boolean') row[name] = false;
    else if (rule.type === 'integer' || rule.type === 'decimal') row[name] = rule.min;
    else if (rule.type === 'money') row[name] = rule.min;
    else if (rule.type === 'enum') row[name] = rule.values[0] ?? '';
    else row[name] = '';
  }
  return row;
}

/** The input of one setting, chosen by its rule. */
export function FieldInput(props: FieldInputProps) {
  const { fieldKey, label, rule, value, loaded, disabled, onChange, onEditError, editErrors } =
    props;

  if (fieldKey === 'weeklySettlementWeekday' || fieldKey === 'weeklySettlementHour') {
    const weekday = fieldKey === 'weeklySettlementWeekday';
    return (
      <div className="flex flex-col gap-1">
        <Select
          aria-label={label}
          options={weekday ? WEEKDAY_OPTIONS : HOUR_OPTIONS}
          value={typeof value === 'number' ? String(value) : ''}
          disabled={disabled}
          onChange={(next) => {
            if (next !== null) onChange(Number(next));
          }}
        />
        <p className={`text-xs ${mutedText}`}>
          {weekday
            ? '直接选择结算星期，无需填写后端的 1–7 编号。'
            : '直接选择 00:00–23:00 的整点，无需填写后端的 0–23 小时编号。'}
        </p>
      </div>
    );
  }

  if (rule.type === 'integer' || rule.type === 'money') {
    const p = fieldPresentation(fieldKey, loaded, rule.max);
    if (p) {
      return (
        <UnitInput
          label={label}
          presentation={p}
          value={value}
          min={rule.min}
          max={rule.max}
          disabled={disabled}
          onValue={onChange}
          onEditError={(message) => onEditError(fieldKey, message)}
          editError={editErrors[fieldKey] ?? null}
        />
      );
    }
  }

  if (rule.type === 'string-array' && rule.values) {
    return (
      <ChoiceList
        label={label}
        allowed={rule.values}
        dictionaryCode={rule.dictionaryCode}
        value={value}
        loaded={loaded}
        disabled={disabled}
        onChange={onChange}
      />
    );
  }

  if (rule.type === 'integer-array' || rule.type === 'string-array') {
    const items: JsonValue[] = Array.isArray(value) ? [...(value as JsonValue[])] : [];
    const minItems = rule.type === 'integer-array' ? rule.minItems : 0;
    const maxItems = rule.type === 'integer-array' ? rule.maxItems : rule.max;
    const p =
      rule.type === 'integer-array' ? fieldPresentation(fieldKey, loaded, rule.itemMax) : null;
    const set = (index: number, item: JsonValue) =>
      onChange(items.map((current, i) => (i === index ? item : current)));
    return (
      <div className="flex flex-col gap-2">
        {items.map((item, index) => {
          const itemLabel = `${label}第 ${index + 1} 项`;
          const editKey = `${fieldKey}[${index}]`;
          return (
            <div key={index} className="flex items-start gap-2">
              <div className="flex-1">
                {p && rule.type === 'integer-array' ? (
                  <UnitInput
                    label={itemLabel}
                    presentation={p}
                    value={item}
                    min={rule.itemMin}
                    max={rule.itemMax}
                    rangePrefix="每项允许范围："
                    disabled={disabled}
                    onValue={(next) => set(index, next)}
                    onEditError={(message) => onEditError(editKey, message)}
                    editError={editErrors[editKey] ?? null}
                  />
                ) : (
                  <ScalarInput
                    label={itemLabel}
                    rule={
                      rule.type === 'integer-array'
                        ? { type: 'integer', min: rule.itemMin, max: rule.itemMax }
                        : { type: 'string', min: 0, max: 1000, nullable: false }
                    }
                    value={item}
                    disabled={disabled}
                    onChange={(next) => set(index, next)}
                  />
                )}
              </div>
              <Button
                size="sm"
                variant="secondary"
                disabled={disabled || items.length <= minItems}
                onClick={() => {
                  onEditError(editKey, null);
                  onChange(items.filter((_, i) => i !== index));
                }}
              >
                删除第 {index + 1} 项
              </Button>
            </div>
          );
        })}
        <div>
          <Button
            size="sm"
            variant="secondary"
            disabled={disabled || items.length >= maxItems}
            onClick={() => onChange([...items, rule.type === 'integer-array' ? rule.itemMin : ''])}
          >
            新增一项
          </Button>
        </div>
      </div>
    );
  }

  if (rule.type === 'object-array') {
    const rows: JsonValue[] = Array.isArray(value) ? [...(value as JsonValue[])] : [];
    const variable = rule.minItems !== rule.maxItems;
    const setCell = (index: number, name: string, cell: JsonValue) =>
      onChange(
        rows.map((row, i) =>
          i === index && typeof row === 'object' && row !== null && !Array.isArray(row)
            ? { ...(row as Record<string, JsonValue>), [name]: cell }
            : row,
        ),
      );
    return (
      <div className="flex flex-col gap-2">
        {rows.map((row, index) => {
          const cells =
            typeof row === 'object' && row !== null && !Array.isArray(row)
              ? (row as Record<string, JsonValue>)
              : {};
          return (
            <div
              key={index}
              className="flex flex-wrap items-center gap-2 rounded border border-slate-100 p-2 dark:border-slate-800"
            >
              <span className={`w-10 text-xs ${mutedText}`}>{index + 1}</span>
              {Object.entries(rule.fields).map(([name, subRule]) => {
                const cellLabel = ROW_LABELS[name] ?? '积分变化';
                return (
                  <div key={name} className="flex min-w-[140px] flex-1 flex-col gap-1">
                    <span className={`text-xs ${mutedText}`}>{cellLabel}</span>
                    {subRule.type === 'boolean' ? (
                      <Toggle
                        label={`第 ${index + 1} 行${cellLabel}`}
                        checked={cells[name] === true}
                        disabled={disabled}
                        onText="已启用"
                        offText="已停用"
                        onChange={(next) => setCell(index, name, next)}
                      />
                    ) : (
                      <ScalarInput
                        label={`第 ${index + 1} 行${cellLabel}`}
                        rule={subRule}
                        value={cells[name] ?? null}
                        disabled={disabled}
                        onChange={(next) => setCell(index, name, next)}
                      />
                    )}
                  </div>
                );
              })}
              {variable ? (
                <Button
                  size="sm"
                  variant="secondary"
                  disabled={disabled || rows.length <= rule.minItems}
                  onClick={() => onChange(rows.filter((_, i) => i !== index))}
                >
                  删除第 {index + 1} 行
                </Button>
              ) : null}
            </div>
          );
        })}
        {variable ? (
          <div>
            <Button
              size="sm"
              variant="secondary"
              disabled={disabled || rows.length >= rule.maxItems}
              onClick={() => onChange([...rows, newRow(rule.fields)])}
            >
              新增一行
            </Button>
          </div>
        ) : null}
      </div>
    );
  }

  return (
    <ScalarInput label={label} rule={rule} value={value} disabled={disabled} onChange={onChange} />
  );
}

function ChoiceList({
  label,
  allowed,
  dictionaryCode,
  value,
  loaded,
  disabled,
  onChange,
}: {
  label: string;
  allowed: readonly string[];
  dictionaryCode?: string;
  value: JsonValue;
  loaded: JsonValue;
  disabled: boolean;
  onChange: (value: JsonValue) => void;
}) {
  const dictionary = useDictionary(dictionaryCode ?? '');
  const texts = (v: JsonValue): string[] =>
    Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  const current = texts(value);
  return (
    <div role="group" aria-label={label} className="flex flex-wrap gap-3">
      {allowed.map((option) => (
        <label key={option} className="flex items-center gap-1.5 text-sm">
          <input
            type="checkbox"
            checked={current.includes(option)}
            disabled={disabled}
            onChange={(event) =>
              onChange(tickedValues(texts(loaded), current, allowed, option, event.target.checked))
            }
          />
          {dictionaryCode ? dictionaryLabel(dictionary, option) : option}
        </label>
      ))}
    </div>
  );
}
