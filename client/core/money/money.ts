// Amounts travel as integer fen in decimal strings and rates as integer basis points.
// Everything here stays in BigInt so no amount is ever rounded through a double.

const MINOR_AMOUNT = /^-?\d+$/;
const YUAN_TEXT = /^(-)?(0|[1-9]\d*)(?:\.(\d{1,2}))?$/;
const PERCENT_TEXT = /^(\d{1,3})(?:\.(\d{1,2}))?$/;
const MAX_BPS = 10000;

// Grouping comes from the locale, the digits from BigInt itself: Intl formats a bigint exactly.
const yuanFormat = new Intl.NumberFormat('zh-CN', {
  style: 'currency',
  currency: 'CNY',
  minimumFractionDigits: 0,
  maximumFractionDigits: 0,
});

/** "123456" → "¥1,234.56", "-2000" → "-¥20.00"; anything that is not an integer string → "—". */
export function formatMinorAmount(amount: string | null | undefined): string {
  if (typeof amount !== 'string' || !MINOR_AMOUNT.test(amount)) return '—';
  let value = BigInt(amount);
  const negative = value < 0n;
  if (negative) value = -value;
  const yuan = value / 100n;
  const fen = (value % 100n).toString().padStart(2, '0');
  const text = `${yuanFormat.format(yuan)}.${fen}`;
  return negative ? `-${text}` : text;
}

/** The amount text without its currency symbol, for screens that print their own "¥". */
export function formatMinorAmountWithoutSymbol(amount: string | null | undefined): string {
  return formatMinorAmount(amount).replace('¥', '');
}

/**
 * Reads an amount typed in yuan ("12.5") as fen ("1250"); null when the text is not a plain
 * amount with at most two decimals (or is negative while negatives are not allowed).
 */
export function parseYuanToMinor(text: string, negativesAllowed = false): string | null {
  const match = YUAN_TEXT.exec(text.trim());
  if (!match) return null;
  const [, minus, whole = '0', decimals = ''] = match;
  if (minus && !negativesAllowed) return null;
  const magnitude = BigInt(whole) * 100n + BigInt(decimals.padEnd(2, '0'));
  return (minus ? -magnitude : magnitude).toString();
}

/** Reads a rate typed in percent ("12.5") as basis points (1250); null when invalid or above 100 %. */
export function parsePercentToBps(text: string): number | null {
  const match = PERCENT_TEXT.exec(text.trim());
  if (!match) return null;
  const [, whole = '0', decimals = ''] = match;
  const bps = Number(whole) * 100 + Number(decimals.padEnd(2, '0'));
  return bps > MAX_BPS ? null : bps;
}

function bpsParts(bps: number): { sign: string; whole: string; fraction: string } {
  const digits = String(Math.abs(Math.trunc(bps))).padStart(3, '0');
  return { sign: bps < 0 ? '-' : '', whole: digits.slice(0, -2), fraction: digits.slice(-2) };
}

/**
 * Basis points as a percent with `decimals` places (two unless told): 8050 → "80.50%",
 * 8000 with one place → "80.0%". Digits beyond the places are cut; exact.
 */
export function formatBps(bps: number | null | undefined, decimals: 1 | 2 = 2): string {
  if (typeof bps !== 'number' || !Number.isInteger(bps)) return '—';
  const { sign, whole, fraction } = bpsParts(bps);
  return `${sign}${whole}.${fraction.slice(0, decimals)}%`;
}

/** Basis points as the percent an input shows, without trailing zeros: 8000 → "80", 8050 → "80.5". */
export function bpsToPercentText(bps: number): string {
  const { sign, whole, fraction } = bpsParts(bps);
  const trimmed = fraction.replace(/0+$/, '');
  return trimmed ? `${sign}${whole}.${trimmed}` : `${sign}${whole}`;
}
