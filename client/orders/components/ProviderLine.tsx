import { CopyButton } from '@/core/ui';
import type { ServiceProviderRef } from '../model/types';
import { ConversationShortcut } from './ConversationShortcut';

export interface ProviderLineProps {
  provider: ServiceProviderRef;
  /** Copy button label: "打手编号", or "指定打手编号" for the designated provider. */
  copyLabel: string;
  orderId?: string;
  orderNo?: string;
}

/** A provider's name and number with copy button and conversation shortcut. */
export function ProviderLine({ provider, copyLabel, orderId, orderNo }: ProviderLineProps) {
  return (
    <span className="inline-flex min-w-0 items-center gap-1">
      <span className="truncate font-medium text-slate-800 dark:text-slate-100">
        {provider.displayName}
      </span>
      <span className="font-mono text-xs text-slate-500">{provider.serviceProviderNo}</span>
      {provider.serviceProviderNo ? (
        <CopyButton text={provider.serviceProviderNo} label={copyLabel} />
      ) : null}
      <ConversationShortcut
        targetType="SERVICE_PROVIDER"
        businessNo={provider.serviceProviderNo}
        displayName={provider.displayName}
        sourceOrderId={orderId}
        sourceOrderNo={orderNo}
      />
    </span>
  );
}
