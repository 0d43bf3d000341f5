import { providerArrangement } from '../model/orderCells';
import type { OrderSummary } from '../model/types';
import { ProviderLine } from './ProviderLine';

const caption = 'shrink-0 text-xs text-slate-500 dark:text-slate-400';

/** Who the owner designated and who actually serves the order. */
export function ProviderArrangement({ order }: { order: OrderSummary }) {
  const arrangement = providerArrangement(order);
  const source = { orderId: order.documentId, orderNo: order.orderNo };
  if (arrangement.kind === 'same') {
    return (
      <div className="rounded border border-emerald-200 bg-emerald-50/60 px-2 py-1 dark:border-emerald-700/50 dark:bg-emerald-950/40">
        <div className="text-xs text-emerald-700 dark:text-emerald-300">指定并接单</div>
        <ProviderLine provider={arrangement.provider} copyLabel="打手编号" {...source} />
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-1 text-sm">
      <div className="flex min-w-0 items-center gap-2">
        {arrangement.designated ? (
          <>
            <span className={caption}>老板指定</span>
            <ProviderLine provider={arrangement.designated} copyLabel="指定打手编号" {...source} />
          </>
        ) : (
          <>
            <span className={caption}>分派方式</span>
            <span className="text-slate-700 dark:text-slate-200">自由派单</span>
          </>
        )}
      </div>
      <div className="flex min-w-0 items-center gap-2">
        <span className={caption}>实际接单</span>
        {arrangement.assigned ? (
          <ProviderLine provider={arrangement.assigned} copyLabel="打手编号" {...source} />
        ) : (
          <span className="text-slate-500">尚未分派</span>
        )}
      </div>
    </div>
  );
}
