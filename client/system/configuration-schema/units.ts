// Settings shown in convenient units and converted back exactly: every step is whole-number
// arithmetic on BigInt, so a value is never rounded through a double.

export type UnitKind = 'dataSize' | 'money' | 'percent' | 'duration';

export interface DisplayUnit {
  label: string;
  /** Stored units per display unit. */
  ratio: bigint;
  /** The most decimals a value may have in this unit. */
  decimals: number;
}

export interface Presentation {
  kind: UnitKind;
  storedUnit: string;
  storedAs: 'text' | 'number';
  units: readonly DisplayUnit[];
  preferred: DisplayUnit;
}

export type Conversion<T> = { ok: true; value: T } | { ok: false; code: string; message: string };

const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);
const WHOLE_TEXT = /^-?(0|[1-9]\d*)$/;
const DECIMAL_TEXT = /^(0|[1-9]\d*)(?:\.(\d+))?$/;

const DURATION_UNITS: readonly { label: string; seconds: bigint }[] = [
  { label: '秒', seconds: 1n },
  { label: '分钟', seconds: 60n },
  { label: '小时', seconds: 3600n },
  { label: '天', seconds: 86400n },
  { label: '周', seconds: 604800n },
  { label: '年', seconds: 31536000n },
];
// Tested in this order: "MinutesBefore" ends in "Before", yet must not be read as "Minutes".
const DURATION_ENDINGS: readonly [string, string][] = [
  ['MinutesBefore', '分钟'],
  ['Seconds', '秒'],
  ['Minutes', '分钟'],
  ['Hours', '小时'],
  ['Days', '天'],
  ['Years', '年'],
];

function exponentOf(value: bigint, prime: bigint): number {
  let n = 0;
  for (let v = value; v > 0n && v % prime === 0n; v /= prime) n += 1;
  return n;
}

/** The decimals an exact quotient by `ratio` can need: the larger exponent of 2 and 5 in it. */
function decimalsOfRatio(ratio: bigint): number {
  return Math.max(exponentOf(ratio, 2n), exponentOf(ratio, 5n));
}

function durationUnits(storedLabel: string): DisplayUnit[] {
  const stored = DURATION_UNITS.find((u) => u.label === storedLabel);
  if (!stored) return [];
  return DURATION_UNITS.filter((u) => u.seconds >= stored.seconds).map((u) => {
    const ratio = u.seconds / stored.seconds;
    return { label: u.label, ratio, decimals: decimalsOfRatio(ratio) };
  });
}

function basePresentation(key: string): Omit<Presentation, 'preferred'> | null {
  if (key.endsWith('Bytes')) {
    return {
      kind: 'dataSize',
      storedUnit: '字节',
      storedAs: 'text',
      units: [
        { label: '字节', ratio: 1n, decimals: 0 },
        { label: 'KiB', ratio: 1024n, decimals: 10 },
        { label: 'MiB', ratio: 1048576n, decimals: 20 },
        { label: 'GiB', ratio: 1073741824n, decimals: 30 },
      ],
    };
  }
  if (key.endsWith('Minor')) {
    return {
      kind: 'money',
      storedUnit: '人民币分',
      storedAs: 'text',
      units: [{ label: '元', ratio: 100n, decimals: 2 }],
    };
  }
  if (key.endsWith('Bps')) {
    return {
      kind: 'percent',
      storedUnit: '基点',
      storedAs: 'number',
      units: [{ label: '%', ratio: 100n, decimals: 2 }],
    };
  }
  const ending = DURATION_ENDINGS.find(([suffix]) => key.endsWith(suffix));
  if (!ending) return null;
  return {
    kind: 'duration',
    storedUnit: ending[1],
    storedAs: 'number',
    units: durationUnits(ending[1]),
  };
}

/** A stored whole number (number or decimal text) as BigInt, or null. */
export function wholeValue(value: unknown): bigint | null {
  if (typeof value === 'number') return Number.isSafeInteger(value) ? BigInt(value) : null;
  if (typeof value === 'string' && WHOLE_TEXT.test(value)) return BigInt(value);
  return null;
}

const abs = (v: bigint) => (v < 0n ? -v : v);
const gcd = (a: bigint, b: bigint): bigint => (b === 0n ? a : gcd(b, a % b));

/** Decimals needed to write v / ratio exactly, or null when it is not a finite decimal. */
function decimalsNeeded(v: bigint, ratio: bigint): number | null {
  if (v === 0n) return 0;
  const denominator = ratio / gcd(abs(v), ratio);
  let rest = denominator;
  while (rest % 2n === 0n) rest /= 2n;
  while (rest % 5n === 0n) rest /= 5n;
  if (rest !== 1n) return null;
  return decimalsOfRatio(denominator);
}

/**
 * The unit for showing these stored values: the largest in which each is 0 or at least one whole
 * unit with at most two (or the unit's) decimals; the first unit when nothing fits.
 */
export function preferredUnit(
  presentation: Pick<Presentation, 'units'>,
  values: readonly unknown[],
): DisplayUnit {
  const first = presentation.units[0];
  if (!first) throw new Error('a presentation has at least one unit');
  const wholes = values.map(wholeValue).filter((v): v is bigint => v !== null);
  if (wholes.length === 0 || wholes.every((v) => v === 0n)) return first;
  for (const unit of [...presentation.units].reverse()) {
    const fits = wholes.every((v) => {
      if (v === 0n) return true;
      const needed = decimalsNeeded(v, unit.ratio);
      return abs(v) >= unit.ratio && needed !== null && needed <= Math.min(unit.decimals, 2);
    });
    if (fits) return unit;
  }
  return first;
}

/** The units a field may be typed in: those not larger than its maximum, never none. */
export function allowedUnits(
  presentation: Pick<Presentation, 'units'>,
  maximum: number | string | undefined,
): DisplayUnit[] {
  const max = maximum === undefined ? null : wholeValue(maximum);
  if (max === null) return [...presentation.units];
  const allowed = presentation.units.filter((u) => u.ratio === 1n || u.ratio <= abs(max));
  const first = presentation.units[0];
  return allowed.length > 0 || !first ? allowed : [first];
}

/**
 * How a setting key is shown, or null for keys edited as plain values. `value` (a stored value
 * or list of them) picks the preferred unit.
 */
export function presentation(key: string, value?: unknown): Presentation | null {
  const base = basePresentation(key);
  if (!base) return null;
  const values = Array.isArray(value) ? value : [value];
  return { ...base, preferred: preferredUnit(base, values) };
}

/** A field's presentation limited to the units its maximum allows. */
export function fieldPresentation(
  key: string,
  value: unknown,
  maximum: number | string | undefined,
): Presentation | null {
  const base = basePresentation(key);
  if (!base) return null;
  const units = allowedUnits(base, maximum);
  const values = Array.isArray(value) ? value : [value];
  return { ...base, units, preferred: preferredUnit({ units }, values) };
}

/** Minimum decimals shown: money always two. */
export function minimumDecimals(p: Pick<Presentation, 'kind'>): number {
  return p.kind === 'money' ? 2 : 0;
}

function fail<T>(code: string, message: string): Conversion<T> {
  return { ok: false, code, message };
}

/** Writes |v| / ratio with exactly `decimals` decimals (the caller made sure it is exact). */
function quotientText(magnitude: bigint, ratio: bigint, decimals: number): string {
  const scale = 10n ** BigInt(decimals);
  const scaled = (magnitude * scale) / ratio;
  const whole = scaled / scale;
  const fraction = (scaled % scale).toString().padStart(decimals, '0');
  return decimals > 0 ? `${whole}.${fraction}` : `${whole}`;
}

function trimFraction(text: string, minimum: number): string {
  const [whole, fraction = ''] = text.split('.');
  const kept = fraction.replace(/0+$/, '').padEnd(minimum, '0');
  return kept ? `${whole}.${kept}` : `${whole}`;
}

/** A stored value as text in `unit`, exactly, or why it cannot be shown so. */
export function toDisplay(
  stored: unknown,
  unit: DisplayUnit,
  minimumDecimalCount = 0,
  allowNegative = false,
): Conversion<string> {
  let v: bigint;
  if (typeof stored === 'number') {
    if (!Number.isInteger(stored)) return fail('INVALID_INTEGER', '后端值必须是十进制整数');
    if (!Number.isSafeInteger(stored)) return fail('UNSAFE_INTEGER', '后端值超出安全整数范围');
    v = BigInt(stored);
  } else if (typeof stored === 'string') {
    if (!WHOLE_TEXT.test(stored)) {
      return fail(
        'INVALID_INTEGER',
        '后端值必须是标准十进制整数，不支持小数、科学计数法或多余前导零',
      );
    }
    v = BigInt(stored);
  } else {
    return fail('INVALID_INTEGER', '后端值必须是十进制整数文本或安全整数');
  }
  if (v < 0n && !allowNegative) return fail('NEGATIVE_NOT_ALLOWED', '该字段不能使用负数');
  if (v === 0n) return { ok: true, value: trimFraction('0', minimumDecimalCount) };
  const needed = decimalsNeeded(v, unit.ratio);
  if (needed === null) {
    return fail(
      'NON_TERMINATING_DECIMAL',
      '该后端整数无法用当前单位精确表示为有限小数，请改用更小的展示单位',
    );
  }
  if (needed > unit.decimals) {
    return fail(
      'FRACTION_DIGITS_EXCEEDED',
      `精确展示该值需要 ${needed} 位小数，超过允许的 ${unit.decimals} 位`,
    );
  }
  const text = trimFraction(quotientText(abs(v), unit.ratio, needed), minimumDecimalCount);
  return { ok: true, value: v < 0n ? `-${text}` : text };
}

/** Text typed in `unit` as the stored value (decimal text or number), exactly, or the failure. */
export function toStored(
  text: string,
  unit: DisplayUnit,
  allowNegative: boolean,
  storedAs: 'text' | 'number' = 'number',
): Conversion<string | number> {
  let rest = text.trim();
  if (rest === '') return fail('EMPTY', '请输入数值');
  const negative = rest.startsWith('-');
  if (negative) rest = rest.slice(1);
  const match = DECIMAL_TEXT.exec(rest);
  if (!match) {
    return fail(
      'INVALID_DECIMAL',
      '请输入标准十进制数，不支持科学计数法、千分位、多余前导零或不完整小数',
    );
  }
  if (negative && !allowNegative) return fail('NEGATIVE_NOT_ALLOWED', '该字段不能输入负数');
  const [, whole = '0', fraction = ''] = match;
  if (fraction.length > unit.decimals) {
    return fail('FRACTION_DIGITS_EXCEEDED', `最多输入 ${unit.decimals} 位小数`);
  }
  const scaled = BigInt(whole + fraction) * unit.ratio;
  const divisor = 10n ** BigInt(fraction.length);
  if (scaled % divisor !== 0n) {
    return fail(
      'INEXACT_CONVERSION',
      '该数值无法精确换算为后端整数单位，请调整小数位；系统不会自动舍入',
    );
  }
  const magnitude = scaled / divisor;
  const value = negative && magnitude !== 0n ? -magnitude : magnitude;
  if (storedAs === 'text') return { ok: true, value: value.toString() };
  if (abs(value) > MAX_SAFE) {
    return fail('UNSAFE_INTEGER', '换算结果超出安全整数范围，无法作为数字提交');
  }
  return { ok: true, value: Number(value) };
}

function grouped(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** One bound in its own preferred unit ("1 分钟", "¥1.00", "50%"), or null when not exact. */
function boundText(p: Presentation, bound: unknown): string | null {
  const v = wholeValue(bound);
  if (v === null) return null;
  const unit = preferredUnit(p, [v.toString()]);
  const shown = toDisplay(v.toString(), unit, minimumDecimals(p), true);
  if (!shown.ok) return null;
  const negative = shown.value.startsWith('-');
  const [whole = '', fraction] = (negative ? shown.value.slice(1) : shown.value).split('.');
  const number = fraction === undefined ? grouped(whole) : `${grouped(whole)}.${fraction}`;
  const sign = negative ? '-' : '';
  if (p.kind === 'money') return `${sign}¥${number}`;
  if (p.kind === 'percent') return `${sign}${number}%`;
  return `${sign}${number} ${unit.label}`;
}

/** "1 字节 – 10 MiB", "¥0.01 及以上", or null when a bound cannot be written exactly. */
export function rangeText(p: Presentation, min: unknown, max: unknown): string | null {
  const low = boundText(p, min);
  if (low === null) return null;
  if (max === undefined || max === null) return `${low} 及以上`;
  const high = boundText(p, max);
  if (high === null) return null;
  if (wholeValue(min) === wholeValue(max)) return low;
  return `${low} – ${high}`;
}

/** "10,485,760 字节", "500 基点"; null when the value is no stored whole number. */
export function storedText(p: Pick<Presentation, 'storedUnit'>, value: unknown): string | null {
  const v = wholeValue(value);
  if (v === null) return null;
  return `${v < 0n ? '-' : ''}${grouped(abs(v).toString())} ${p.storedUnit}`;
}

export function unitHint(p: Presentation): string {
  switch (p.kind) {
    case 'money':
      return '按元填写；后台以人民币分存储，1 元 = 100 分。';
    case 'percent':
      return '按百分比填写；后台以基点存储，1% = 100 基点。';
    case 'dataSize':
      return `推荐使用 ${p.preferred.label}；后台以字节存储，1 KiB = 1,024 字节，1 MiB = 1,048,576 字节。`;
    case 'duration': {
      const labels = p.units.map((u) => u.label);
      const yearNote =
        p.storedUnit !== '年' && labels.includes('年') ? '1 年按 365 天精确换算；' : '';
      return `可使用${labels.join('、')}填写，推荐 ${p.preferred.label}；${yearNote}后台仍以${p.storedUnit}存储。`;
    }
  }
}

/** The ratio grouped for a unit option's description ("1,048,576"). */
export function ratioText(unit: DisplayUnit): string {
  return grouped(unit.ratio.toString());
}
