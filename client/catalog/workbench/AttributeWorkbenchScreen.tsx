import { useMemo, useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { ArrowLeft, ChevronDown, ChevronRight, Plus, RefreshCw } from 'lucide-react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { label, useDictionary } from '@/core/dictionaries';
import { has, usePermissions } from '@/core/session';
import { pathTo as routeTo } from '@/core/shell/routeTable';
import { Button, Select } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { catalogKeys, fetchAttributeTree, findGame, useServiceTypeChoices } from '../api';
import { ActionMenu, inputClass, useStatusLabel } from '../components/controls';
import { filterTree, parentIds, pathTo, treeCounts, type NodeTarget } from '../model/attributeTree';
import type { AttributeNode, CatalogStatus, Game } from '../model/catalogTypes';
import { NodeDeleteDialog } from './NodeDeleteDialog';
import { NodeEditor } from './NodeEditor';

export default function AttributeWorkbenchScreen() {
  const { gameId = '' } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const permissions = usePermissions();
  const canManage = has(permissions, 'catalog.manage');
  const statusLabel = useStatusLabel();
  const handed = (location.state as { game?: Game } | null)?.game;
  const game = useQuery({
    queryKey: catalogKeys.game(gameId),
    queryFn: ({ signal }) => findGame(gameId, signal),
    initialData: handed?.documentId === gameId ? handed : undefined,
  });
  const tree = useQuery({
    queryKey: catalogKeys.tree(gameId),
    queryFn: ({ signal }) => fetchAttributeTree(gameId, signal),
  });
  const types = useServiceTypeChoices();
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<'ALL' | CatalogStatus>('ALL');
  // Branches closed by the operator; every read of the tree opens them all again.
  const [closed, setClosed] = useState<{ of: unknown; ids: Set<string> }>({
    of: null,
    ids: new Set(),
  });
  const [target, setTarget] = useState<NodeTarget | null>(null);
  const [editorKey, setEditorKey] = useState(0);
  const [deleting, setDeleting] = useState<AttributeNode | null>(null);
  const roots = useMemo(() => tree.data?.nodes ?? [], [tree.data]);

  const closedIds = closed.of === tree.data ? closed.ids : new Set<string>();
  const closeOnly = (ids: Iterable<string>) => setClosed({ of: tree.data, ids: new Set(ids) });

  const counts = treeCounts(roots);
  const shown = filterTree(roots, search, status);
  const open = (next: NodeTarget) => {
    setTarget(next);
    setEditorKey((key) => key + 1);
  };
  const path = (id: string) => (pathTo(roots, id) ?? []).map((node) => node.name);
  const editorPath =
    target?.kind === 'edit'
      ? path(target.node.documentId)
      : target?.kind === 'child'
        ? path(target.parent.documentId)
        : [];
  const gameName = game.data?.name ?? '游戏';

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex flex-col gap-1">
          <button
            type="button"
            className={`flex items-center gap-1 text-xs ${mutedText}`}
            onClick={() => navigate(routeTo('/product-management'))}
          >
            <ArrowLeft className="h-3.5 w-3.5" aria-hidden />
            返回游戏管理
          </button>
          <h1 className="text-lg font-semibold">{gameName} · 属性结构工作台</h1>
          <p className={`font-mono text-xs ${mutedText}`}>{game.data?.code}</p>
          <p className={`text-sm ${mutedText}`}>
            分层建立模式、地图与玩法属性树，灵活绑定多个服务类型与套餐规格。
          </p>
          <p className="flex gap-3 text-xs">
            <span>
              版本: <span data-tree-version>v{tree.data?.configVersion ?? '—'}</span>
            </span>
            <span>总属性: {counts.total}</span>
            <span>已启用 {counts.enabled}</span>
          </p>
        </div>
        <div className="flex gap-2">
          {canManage ? (
            <Button onClick={() => open({ kind: 'root' })}>
              <Plus className="h-4 w-4" aria-hidden />
              新增一级根属性
            </Button>
          ) : null}
          <Button
            variant="secondary"
            aria-label="刷新属性树"
            title="刷新属性树"
            onClick={() => void tree.refetch()}
          >
            <RefreshCw className={`h-4 w-4 ${tree.isFetching ? 'animate-spin' : ''}`} aria-hidden />
          </Button>
        </div>
      </header>

      <div className="grid flex-1 gap-4 lg:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]">
        <section
          aria-label="属性树"
          className="flex flex-col gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900"
        >
          <div className="flex flex-wrap items-center gap-2">
            <input
              aria-label="搜索名称 / 编码 / 服务类型..."
              placeholder="搜索名称 / 编码 / 服务类型..."
              className={`${inputClass} flex-1`}
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            <Select
              aria-label="状态筛选"
              className="w-32"
              options={[
                { value: 'ALL', label: '全部状态' },
                { value: 'ENABLED', label: statusLabel('ENABLED') },
                { value: 'DISABLED', label: statusLabel('DISABLED') },
              ]}
              value={status}
              onChange={(value) => setStatus((value ?? 'ALL') as 'ALL' | CatalogStatus)}
            />
          </div>
          <div className={`flex items-center justify-between text-xs ${mutedText}`}>
            <span>
              一级模式: {counts.roots} 项 · 共 {counts.total} 个节点
            </span>
            <span className="flex gap-2">
              <button type="button" onClick={() => closeOnly([])}>
                全部展开
              </button>
              <button type="button" onClick={() => closeOnly(parentIds(roots))}>
                全部收起
              </button>
            </span>
          </div>
          {tree.isPending ? (
            <p className={`py-8 text-center text-sm ${mutedText}`}>正在加载属性结构...</p>
          ) : tree.isError ? (
            <p className="py-8 text-center text-sm text-rose-600">属性树暂不可用，请刷新重试</p>
          ) : roots.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-8 text-center">
              <p className="font-medium">尚未建立属性树结构</p>
              <p className={`text-sm ${mutedText}`}>
                建议先创建一级模式（如“烽火地带”、“全面战场”），再建立二级地图或专属玩法属性。
              </p>
              {canManage ? (
                <Button onClick={() => open({ kind: 'root' })}>创建第一个一级属性</Button>
              ) : null}
            </div>
          ) : (
            <ul role="tree" aria-label="属性节点" className="flex flex-col">
              {shown.map((node) => (
                <TreeRow
                  key={node.documentId}
                  node={node}
                  level={1}
                  closed={closedIds}
                  selectedId={target?.kind === 'edit' ? target.node.documentId : null}
                  canManage={canManage}
                  onToggle={(id) => {
                    const next = new Set(closedIds);
                    if (next.has(id)) next.delete(id);
                    else next.add(id);
                    closeOnly(next);
                  }}
                  onSelect={(picked) => open({ kind: 'edit', node: picked })}
                  onAddChild={(parent) => open({ kind: 'child', parent })}
                  onDelete={setDeleting}
                />
              ))}
            </ul>
          )}
        </section>

        {target && tree.data ? (
          <NodeEditor
            key={editorKey}
            gameId={gameId}
            gameName={gameName}
            tree={tree.data}
            target={target}
            path={editorPath}
            serviceTypes={types.data?.items ?? []}
            canManage={canManage}
            onClose={() => setTarget(null)}
            onAddChild={() =>
              target.kind === 'edit' && open({ kind: 'child', parent: target.node })
            }
            onDelete={() => target.kind === 'edit' && setDeleting(target.node)}
          />
        ) : (
          <section className="flex flex-col gap-3 rounded-lg border border-dashed border-slate-300 p-6 dark:border-slate-700">
            <h2 className="font-semibold">游戏属性与层级结构工作台</h2>
            <p className={`text-sm ${mutedText}`}>
              在左侧选择任一属性节点即可查看并编辑其配置；点击右上角或节点操作菜单可随时添加新的一级或子级属性。
            </p>
            <ul className="flex flex-col gap-2 text-sm">
              <li>
                <p className="font-medium">任意层级嵌套</p>
                <p className={mutedText}>
                  如一级模式“烽火地带”→ 二级地图“航天基地”→ 三级玩法难度等。
                </p>
              </li>
              <li>
                <p className="font-medium">服务类型与套餐绑定</p>
                <p className={mutedText}>
                  可在任意节点绑定多个服务类型；套餐可精确关联对应层级属性用于计价与接单。
                </p>
              </li>
              <li>
                <p className="font-medium">打手资质与自动解绑</p>
                <p className={mutedText}>
                  严格匹配属性要求打手必须认证；删除属性节点时后端会自动解除打手的关联资质。
                </p>
              </li>
            </ul>
            {canManage ? (
              <Button className="self-start" onClick={() => open({ kind: 'root' })}>
                新增一级属性
              </Button>
            ) : null}
          </section>
        )}
      </div>

      {deleting ? (
        <NodeDeleteDialog
          gameId={gameId}
          node={deleting}
          onClose={() => setDeleting(null)}
          onDeleted={() => {
            if (target?.kind === 'edit' && target.node.documentId === deleting.documentId) {
              setTarget(null);
            }
          }}
        />
      ) : null}
    </div>
  );
}

interface TreeRowProps {
  node: AttributeNode;
  level: number;
  closed: Set<string>;
  selectedId: string | null;
  canManage: boolean;
  onToggle: (id: string) => void;
  onSelect: (node: AttributeNode) => void;
  onAddChild: (node: AttributeNode) => void;
  onDelete: (node: AttributeNode) => void;
}

function TreeRow(props: TreeRowProps) {
  const { node, level, closed, selectedId, canManage, onToggle, onSelect, onAddChild, onDelete } =
    props;
  const modes = useDictionary('GAME_ATTRIBUTE_SELECTION_MODE');
  const matching = useDictionary('GAME_ATTRIBUTE_MATCHING_BEHAVIOR');
  const statusLabel = useStatusLabel();
  const children = node.children ?? [];
  const isOpen = !closed.has(node.documentId);
  const types = node.serviceTypes ?? [];
  return (
    <li
      role="treeitem"
      aria-expanded={children.length > 0 ? isOpen : undefined}
      aria-selected={selectedId === node.documentId}
    >
      <div
        data-node-code={node.code}
        className={`flex items-start gap-2 rounded px-2 py-1.5 hover:bg-slate-50 dark:hover:bg-slate-800 ${
          selectedId === node.documentId ? 'bg-slate-100 dark:bg-slate-800' : ''
        } ${node.status === 'ENABLED' ? '' : 'opacity-60'}`}
        style={{ paddingLeft: 8 + (level - 1) * 18 }}
        onClick={() => onSelect(node)}
      >
        {children.length > 0 ? (
          <button
            type="button"
            aria-label={isOpen ? '收起子属性' : '展开子属性'}
            onClick={(event) => {
              event.stopPropagation();
              onToggle(node.documentId);
            }}
          >
            {isOpen ? (
              <ChevronDown className="h-4 w-4" aria-hidden />
            ) : (
              <ChevronRight className="h-4 w-4" aria-hidden />
            )}
          </button>
        ) : (
          <span className="w-4" />
        )}
        <div className="min-w-0 flex-1">
          <p className="flex flex-wrap items-center gap-1 text-sm">
            <span className="font-medium">{node.name}</span>
            <Tag>L{level}</Tag>
            <Tag>{label(modes, node.selectionMode)}</Tag>
            <Tag>{statusLabel(node.status)}</Tag>
            {node.requiredOnCustomOrder ? <Tag>必选</Tag> : null}
            <Tag>{label(matching, node.matchingBehavior)}</Tag>
          </p>
          <p className={`text-xs ${mutedText}`}>
            <span className="font-mono">{node.code}</span>
            {node.description ? ` · ${node.description}` : null}
          </p>
          <p className="text-xs">
            {types.length === 0 ? (
              <span className={mutedText}>未绑定服务类型</span>
            ) : (
              <>
                {types
                  .slice(0, 3)
                  .map((type) => type.name)
                  .join('、')}
                {types.length > 3 ? (
                  <span title={types.map((type) => type.name).join('、')}>
                    {' '}
                    +{types.length - 3}
                  </span>
                ) : null}
              </>
            )}
          </p>
        </div>
        {canManage ? (
          <span className="flex items-center gap-1" onClick={(event) => event.stopPropagation()}>
            <button
              type="button"
              aria-label="添加子属性"
              title={`为「${node.name}」添加子属性`}
              onClick={() => onAddChild(node)}
            >
              <Plus className="h-4 w-4" aria-hidden />
            </button>
            <ActionMenu
              actions={[
                { label: '编辑属性', onSelect: () => onSelect(node) },
                { label: '添加子项', onSelect: () => onAddChild(node) },
                { label: '删除属性', onSelect: () => onDelete(node), destructive: true },
              ]}
            />
          </span>
        ) : null}
      </div>
      {children.length > 0 && isOpen ? (
        <ul role="group">
          {children.map((child) => (
            <TreeRow key={child.documentId} {...props} node={child} level={level + 1} />
          ))}
        </ul>
      ) : null}
    </li>
  );
}

function Tag({ children }: { children: ReactNode }) {
  return (
    <span className="rounded bg-slate-100 px-1 text-[11px] text-slate-600 dark:bg-slate-800 dark:text-slate-300">
      {children}
    </span>
  );
}
