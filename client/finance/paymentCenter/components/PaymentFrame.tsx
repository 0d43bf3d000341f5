import type { ReactNode } from 'react';
import { RefreshCw } from 'lucide-react';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';

export interface PaymentFrameProps {
  title: string;
  description: string;
  /** Accessible name of the refresh button ("刷新提现审批"). */
  refreshLabel: string;
  busy: boolean;
  onRefresh: () => void;
  /** Tags and buttons before the refresh button. */
  actions?: ReactNode;
  children: ReactNode;
}

/** Title, description, header actions and the body of a payment-center screen. */
export function PaymentFrame({
  title,
  description,
  refreshLabel,
  busy,
  onRefresh,
  actions,
  children,
}: PaymentFrameProps) {
  return (
    <div className="flex min-h-full flex-col gap-3 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-lg font-semibold text-slate-900 dark:text-white">{title}</h1>
          <p className={`text-sm ${mutedText}`}>{description}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {actions}
          <Button
            variant="secondary"
            size="icon"
            aria-label={refreshLabel}
            title={refreshLabel}
            disabled={busy}
            onClick={onRefresh}
          >
            <RefreshCw className={`h-4 w-4 ${busy ? 'animate-spin' : ''}`} aria-hidden />
          </Button>
        </div>
      </header>
      <section className="flex flex-1 flex-col rounded-lg border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
        {children}
      </section>
    </div>
  );
}

/** Two lines of a table cell: the value, and a muted line under it. */
export function TwoLines({ main, sub }: { main: ReactNode; sub?: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      <span>{main}</span>
      {sub !== undefined && sub !== null ? (
        <span className={`text-xs ${mutedText}`}>{sub}</span>
      ) : null}
    </div>
  );
}

/** One labelled value of a detail or summary grid; "—" for an empty value. */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  const empty = children === null || children === undefined || children === '';
  return (
    <div className="flex flex-col gap-0.5">
      <dt className={`text-xs ${mutedText}`}>{label}</dt>
      <dd className="break-all text-sm">{empty ? '—' : children}</dd>
    </div>
  );
}

export function FieldGrid({ children }: { children: ReactNode }) {
  return <dl className="grid grid-cols-2 gap-x-4 gap-y-3">{children}</dl>;
}

export const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;

/** A labelled input of a dialog. */
export function LabeledInput({
  id,
  label,
  value,
  onChange,
  placeholder,
  type = 'text',
  maxLength,
  disabled,
  readOnly,
  inputMode,
  autoComplete,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  type?: string;
  maxLength?: number;
  disabled?: boolean;
  readOnly?: boolean;
  inputMode?: 'numeric' | 'decimal' | 'text';
  autoComplete?: string;
}) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className={`text-xs ${mutedText}`}>
        {label}
      </label>
      <input
        id={id}
        className={inputClass}
        type={type}
        value={value}
        placeholder={placeholder}
        maxLength={maxLength}
        disabled={disabled}
        readOnly={readOnly}
        inputMode={inputMode}
        autoComplete={autoComplete}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}
