import { DictionaryBadge } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { CopyButton } from '@/core/ui';
import type { ProviderSettlement } from '../api';

/** Which settlement a dialog works on. */
export function LaborSummary({ record }: { record: ProviderSettlement }) {
  const provider = record.serviceProvider;
  return (
    <div className="flex flex-col gap-1 rounded border border-slate-200 p-2 text-sm dark:border-slate-700">
      <div className="flex flex-wrap items-center gap-2">
        <span className="rounded bg-sky-100 px-1.5 text-xs text-sky-700">打手</span>
        <span className="font-medium">{provider?.displayName || '未指定打手'}</span>
        {provider?.serviceProviderNo ? (
          <>
            <span className="font-mono">{provider.serviceProviderNo}</span>
            <CopyButton text={provider.serviceProviderNo} label="打手编号" />
          </>
        ) : null}
        <DictionaryBadge code="SETTLEMENT_STATUS" value={record.status} />
      </div>
      <div>结算金额: {formatMinorAmount(record.finalAmountMinor)}</div>
      <div className="flex items-center gap-1">
        结算单号: <span className="font-mono">{record.settlementNo}</span>
        <CopyButton text={record.settlementNo} label="结算单号" />
      </div>
      <div className="flex items-center gap-1">
        关联订单: <span className="font-mono">{record.orderNo}</span>
        <CopyButton text={record.orderNo} label="订单编号" />
      </div>
    </div>
  );
}
