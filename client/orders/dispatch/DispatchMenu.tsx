// The "处理" menu of an order row: one entry per dispatch action the order and operator allow.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { ChevronDown } from 'lucide-react';
import { layer, popupSurface } from '@/core/ui/tokens';
import { DISPATCH_ACTION_LABELS, type DispatchAction } from '../model/orderActions';

export function DispatchMenu({
  orderNo,
  actions,
  onChoose,
}: {
  orderNo: string;
  actions: readonly DispatchAction[];
  onChoose: (action: DispatchAction) => void;
}) {
  if (actions.length === 0) return null;
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        title="派单与履约处理"
        aria-label={`处理订单 ${orderNo}`}
        className="inline-flex h-7 items-center gap-1 rounded border border-slate-300 px-2 text-xs text-slate-700 hover:bg-slate-100 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
      >
        处理
        <ChevronDown className="h-3 w-3" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={4}
          className={`${layer.menu} min-w-36 p-1 ${popupSurface}`}
        >
          {actions.map((action) => (
            <DropdownMenu.Item
              key={action}
              onSelect={() => onChoose(action)}
              className="cursor-pointer rounded px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800"
            >
              {DISPATCH_ACTION_LABELS[action]}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
