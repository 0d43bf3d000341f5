import { formatMinorAmount } from '@/core/money';
import { Select } from '@/core/ui';

/** A signed adjustment: "+" and green above zero, red below, nothing for zero. */
export function AdjustmentText({ amount }: { amount?: string | null }) {
  if (!amount || !/^-?\d+$/.test(amount) || BigInt(amount) === 0n) return null;
  const positive = BigInt(amount) > 0n;
  return (
    <span className={positive ? 'text-emerald-600' : 'text-red-600'}>
      {positive ? '+' : ''}
      {formatMinorAmount(amount)}
    </span>
  );
}

/** The status choice of a settlement list: applies at once. */
export function StatusSelect({
  value,
  options,
  onChange,
}: {
  value: string;
  options: { value: string; label: string }[];
  onChange: (value: string) => void;
}) {
  return (
    <Select
      aria-label="状态"
      options={options}
      value={value}
      onChange={(v) => onChange(v ?? 'ALL')}
    />
  );
}
