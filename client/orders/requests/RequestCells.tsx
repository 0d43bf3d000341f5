// Cells the three request tables share.
import { CopyButton } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { ConversationShortcut } from '../components/ConversationShortcut';
import type { RequestOrderRef, ServiceProviderRef } from '../model/types';

export function NumberCell({
  number,
  copyLabel,
  version,
}: {
  number: string;
  copyLabel: string;
  version?: number | null;
}) {
  return (
    <div>
      <div className="flex items-center gap-1 font-mono text-xs">
        {number}
        <CopyButton text={number} label={copyLabel} />
      </div>
      <div className={`text-xs ${mutedText}`}>{version != null ? `v${version}` : '—'}</div>
    </div>
  );
}

export function OrderCell({
  order,
  copy = true,
  fallback = '—',
}: {
  order: RequestOrderRef | null;
  copy?: boolean;
  fallback?: string;
}) {
  if (!order?.orderNo) return <span className={mutedText}>—</span>;
  return (
    <div>
      <div className="flex items-center gap-1 font-mono text-xs">
        {order.orderNo}
        {copy ? <CopyButton text={order.orderNo} label="订单号" /> : null}
      </div>
      <div className={`max-w-48 truncate text-xs ${mutedText}`}>{order.title || fallback}</div>
    </div>
  );
}

export function ProviderShortcut({
  provider,
  order,
}: {
  provider: ServiceProviderRef | null | undefined;
  order: RequestOrderRef | null;
}) {
  if (!provider) return null;
  return (
    <ConversationShortcut
      targetType="SERVICE_PROVIDER"
      businessNo={provider.serviceProviderNo}
      displayName={provider.displayName}
      sourceOrderId={order?.documentId}
      sourceOrderNo={order?.orderNo}
    />
  );
}

const VARIANTS = {
  destructive: 'border-rose-300 bg-rose-600 text-white',
  secondary:
    'border-slate-200 bg-slate-100 text-slate-700 dark:border-slate-600 dark:bg-slate-700 dark:text-slate-100',
  outline: 'border-slate-300 text-slate-700 dark:border-slate-600 dark:text-slate-200',
} as const;

export function VariantBadge({
  variant,
  children,
}: {
  variant: keyof typeof VARIANTS;
  children: string;
}) {
  return (
    <span
      data-variant={variant}
      className={`inline-flex items-center whitespace-nowrap rounded border px-1.5 py-px text-xs leading-5 ${VARIANTS[variant]}`}
    >
      {children}
    </span>
  );
}
