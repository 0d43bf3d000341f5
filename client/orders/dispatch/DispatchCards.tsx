// The owner and provider cards at the top of the dispatch dialog.
import type { ReactNode } from 'react';
import { CopyButton, Button } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { ConversationShortcut } from '../components/ConversationShortcut';
import { TextBadge } from '../components/StatusBadge';
import { initialOf, ownerName } from '../model/orderCells';
import type { OrderOwner, ServiceProviderRef } from '../model/types';

const card = 'flex items-start gap-2 rounded border border-slate-200 p-2 dark:border-slate-700';

function Avatar({
  url,
  name,
  fallback,
}: {
  url?: string | null;
  name?: string | null;
  fallback: string;
}) {
  return url ? (
    <img
      src={url}
      alt=""
      referrerPolicy="no-referrer"
      className="h-8 w-8 rounded-full object-cover"
    />
  ) : (
    <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-slate-200 text-xs text-slate-600 dark:bg-slate-700 dark:text-slate-200">
      {initialOf(name, fallback)}
    </span>
  );
}

function CardTitle({ title, badge }: { title: string; badge: string }) {
  return (
    <div className="flex items-center gap-2 text-xs font-medium text-slate-600 dark:text-slate-300">
      {title}
      <TextBadge>{badge}</TextBadge>
    </div>
  );
}

export function OwnerCard({
  owner,
  orderId,
  orderNo,
}: {
  owner: OrderOwner | null | undefined;
  orderId: string;
  orderNo?: string;
}) {
  const name = ownerName(owner);
  const ownerNo = owner?.ownerNo?.trim() || null;
  return (
    <section className={card} aria-label="下单老板">
      <Avatar url={owner?.avatarUrl} name={owner?.nickname || owner?.displayName} fallback="客" />
      <div className="min-w-0 flex-1">
        <CardTitle title="下单老板" badge="客户信息" />
        <div className="truncate font-medium">{name}</div>
        <div className="flex items-center gap-1 font-mono text-xs text-slate-500">
          {ownerNo ?? '—'}
          {ownerNo ? <CopyButton text={ownerNo} label="老板编号" /> : null}
          <ConversationShortcut
            targetType="OWNER"
            businessNo={ownerNo}
            displayName={name}
            sourceOrderId={orderId}
            sourceOrderNo={orderNo}
          />
        </div>
      </div>
    </section>
  );
}

export interface ProviderCardProps {
  provider: ServiceProviderRef | null;
  badge: string | null;
  orderId: string;
  orderNo?: string;
  /** "一键选用", when the provider can be made the target. */
  onChoose?: (() => void) | null;
}

export function ProviderCard({ provider, badge, orderId, orderNo, onChoose }: ProviderCardProps) {
  let body: ReactNode;
  if (!provider) {
    body = (
      <>
        <div className="font-medium">自由派单</div>
        <div className={`text-xs ${mutedText}`}>本单未指定打手，可自由调度指派。</div>
      </>
    );
  } else {
    body = (
      <>
        <div className="flex items-center gap-2">
          <span className="truncate font-medium">{provider.displayName}</span>
          {onChoose ? (
            <Button variant="secondary" size="sm" onClick={onChoose}>
              一键选用
            </Button>
          ) : null}
        </div>
        <div className="flex items-center gap-1 font-mono text-xs text-slate-500">
          {provider.serviceProviderNo || '—'}
          {provider.serviceProviderNo ? (
            <CopyButton text={provider.serviceProviderNo} label="打手编号" />
          ) : null}
          <ConversationShortcut
            targetType="SERVICE_PROVIDER"
            businessNo={provider.serviceProviderNo}
            displayName={provider.displayName}
            sourceOrderId={orderId}
            sourceOrderNo={orderNo}
          />
        </div>
        <div className={`text-xs ${mutedText}`}>
          {provider.averageRating ? `${provider.averageRating} 分` : null}
          {provider.averageRating && provider.completedOrderCount != null ? ' · ' : null}
          {provider.completedOrderCount != null
            ? `已完成 ${provider.completedOrderCount} 单`
            : null}
        </div>
      </>
    );
  }
  return (
    <section className={card} aria-label="打手信息">
      {provider ? (
        <Avatar url={provider.avatarUrl} name={provider.displayName} fallback="打" />
      ) : null}
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2 text-xs font-medium text-slate-600 dark:text-slate-300">
          打手信息
          {badge ? <TextBadge>{badge}</TextBadge> : null}
        </div>
        {body}
      </div>
    </section>
  );
}
