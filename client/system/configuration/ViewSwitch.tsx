import { Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';

/** "视图：" and the two views of an overview. */
export function ViewSwitch<V extends string>({
  value,
  options,
  onChange,
}: {
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (value: V) => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <span className={`text-xs ${mutedText}`}>视图：</span>
      {options.map((option) => (
        <Button
          key={option.value}
          size="sm"
          variant={option.value === value ? 'primary' : 'secondary'}
          aria-pressed={option.value === value}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </Button>
      ))}
    </div>
  );
}

/** A summary card: title, the figure, its tag and note. */
export function SummaryCard({
  title,
  value,
  tag,
  note,
}: {
  title: string;
  value: string;
  tag?: string;
  note?: string;
}) {
  return (
    <div className="flex flex-col gap-1 rounded border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900">
      <span className={`text-xs ${mutedText}`}>{title}</span>
      <span className="text-lg font-semibold text-slate-900 dark:text-slate-50">{value}</span>
      {tag ? (
        <span className="w-fit rounded bg-slate-100 px-1.5 text-xs dark:bg-slate-800">{tag}</span>
      ) : null}
      {note ? <span className={`text-xs ${mutedText}`}>{note}</span> : null}
    </div>
  );
}
