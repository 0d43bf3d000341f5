import type { KeyboardEvent, MouseEvent, ReactNode } from 'react';
import * as Popover from '@radix-ui/react-popover';
import { Gamepad2 } from 'lucide-react';
import { Button } from '@/core/ui';
import { focusRing, layer, mutedText, popupSurface } from '@/core/ui/tokens';
import {
  ActionMenu,
  StatusBadge,
  Toggle,
  useStatusLabel,
  type MenuAction,
} from '../components/controls';
import type { CatalogRef, Game } from '../model/catalogTypes';
import { relationBadge, relationCount } from '../model/gameRules';

export type GameAction = 'edit' | 'status' | 'delete';

interface GameCardProps {
  game: Game;
  canManage: boolean;
  onOpen: () => void;
  onAction: (action: GameAction) => void;
}

// Clicks and keys on the card's own controls are theirs, not the card's.
const keep = (event: MouseEvent | KeyboardEvent) => event.stopPropagation();

export function GameCard({ game, canManage, onOpen, onAction }: GameCardProps) {
  const statusLabel = useStatusLabel();
  const enabled = game.status === 'ENABLED';
  const menu: MenuAction[] = [
    { label: '编辑资料', onSelect: () => onAction('edit') },
    { label: enabled ? '停用大类' : '启用大类', onSelect: () => onAction('status') },
    { label: '删除游戏', onSelect: () => onAction('delete'), destructive: true },
  ];
  const types = game.serviceTypes ?? [];
  const packages = game.packages ?? [];
  const attributes = game.extraAttributes ?? [];
  return (
    <article
      role="button"
      tabIndex={0}
      aria-label={`打开 ${game.name} 属性结构工作台`}
      data-game-id={game.documentId}
      data-game-code={game.code}
      className={`flex cursor-pointer flex-col gap-3 rounded-lg border border-slate-200 bg-white p-4 shadow-sm hover:border-slate-300 dark:border-slate-700 dark:bg-slate-900 ${focusRing}`}
      onClick={onOpen}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          onOpen();
        }
      }}
    >
      <header className="flex items-start gap-3">
        {game.iconUrl ? (
          <img src={game.iconUrl} alt="" className="h-10 w-10 rounded-md object-cover" />
        ) : (
          <span className="flex h-10 w-10 items-center justify-center rounded-md bg-slate-100 text-slate-400 dark:bg-slate-800">
            <Gamepad2 className="h-5 w-5" aria-hidden />
          </span>
        )}
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-1.5">
            <h3 className="truncate text-sm font-semibold">{game.name}</h3>
            {game.featured ? (
              <span className="rounded bg-amber-100 px-1 text-[11px] text-amber-700">推荐</span>
            ) : null}
          </div>
          <p className={`flex flex-wrap gap-x-2 text-xs ${mutedText}`}>
            <span className="font-mono">{game.code}</span>
            <span>排序 {game.sortOrder}</span>
            <span>v{game.attributeConfigVersion}</span>
          </p>
        </div>
        <div className="flex items-center gap-1" onClick={keep} onKeyDown={keep}>
          {canManage ? (
            <Toggle
              label={statusLabel(game.status)}
              hint={enabled ? '点击停用该游戏商品' : '点击启用该游戏商品'}
              checked={enabled}
              onChange={() => onAction('status')}
            />
          ) : (
            <StatusBadge status={game.status} />
          )}
          {canManage ? <ActionMenu actions={menu} /> : null}
        </div>
      </header>
      <p className={`line-clamp-2 text-xs ${game.intro ? '' : mutedText}`}>
        {game.intro || '暂无简介，点击卡片进入属性结构工作台。'}
      </p>
      <div className="flex flex-col gap-1.5">
        <RelationRow title="服务类型" items={types} emptyText="未绑定服务类型" />
        <RelationRow title="套餐规格" items={packages} emptyText="未配置套餐" />
        <RelationRow title="地图与属性" items={attributes} emptyText="未挂载属性" />
      </div>
      <footer className="mt-auto flex items-center justify-between gap-2 border-t border-slate-100 pt-2 dark:border-slate-800">
        <span className={`text-xs ${mutedText}`}>
          {types.length} 个服务分类 · {packages.length} 种套餐 · {attributes.length} 项属性
        </span>
        <span className="flex gap-1" onClick={keep} onKeyDown={keep}>
          {canManage ? (
            <Button size="sm" variant="secondary" onClick={() => onAction('edit')}>
              编辑
            </Button>
          ) : null}
          <Button size="sm" variant="secondary" onClick={onOpen}>
            属性结构
          </Button>
        </span>
      </footer>
    </article>
  );
}

function RelationRow({
  title,
  items,
  emptyText,
}: {
  title: string;
  items: readonly CatalogRef[];
  emptyText: string;
}) {
  const statusLabel = useStatusLabel();
  const count = relationCount(items);
  const enabledLabel = statusLabel('ENABLED');
  const rest = items.length - 2;
  return (
    <div className="flex items-center gap-2 text-xs">
      <span className={`w-16 shrink-0 ${mutedText}`}>{title}</span>
      <span
        className="rounded bg-slate-100 px-1.5 tabular-nums dark:bg-slate-800"
        title={`${enabledLabel}${count.enabled} / 总计 ${count.total}`}
      >
        {relationBadge(count)}
      </span>
      {items.length === 0 ? (
        <span className={mutedText}>{emptyText}</span>
      ) : (
        <span className="flex min-w-0 items-center gap-1">
          {items.slice(0, 2).map((item) => (
            <RefName key={item.documentId} item={item} />
          ))}
          {rest > 0 ? (
            <Popover.Root>
              <Popover.Trigger
                className={`rounded px-1 text-slate-600 hover:bg-slate-100 dark:text-slate-300 ${focusRing}`}
                onClick={keep}
                onKeyDown={keep}
              >
                +{rest}
              </Popover.Trigger>
              <Popover.Portal>
                <Popover.Content
                  sideOffset={4}
                  className={`${layer.menu} w-56 p-3 text-xs ${popupSurface}`}
                  onClick={keep}
                >
                  <p className="font-medium">全部{title}</p>
                  <p className={`mb-2 ${mutedText}`}>
                    共 {count.total} 项 ({enabledLabel} {count.enabled})
                  </p>
                  <ul className="flex flex-col gap-1">
                    {items.map((item) => (
                      <li key={item.documentId} className="flex justify-between gap-2">
                        <RefName item={item} />
                        <StatusBadge status={String(item.status ?? '')} />
                      </li>
                    ))}
                  </ul>
                </Popover.Content>
              </Popover.Portal>
            </Popover.Root>
          ) : null}
        </span>
      )}
    </div>
  );
}

function RefName({ item }: { item: CatalogRef }): ReactNode {
  return (
    <span
      className={`truncate rounded border border-slate-200 px-1 dark:border-slate-700 ${
        item.status === 'ENABLED' ? '' : `line-through ${mutedText}`
      }`}
    >
      {item.name}
    </span>
  );
}
