import { useEffect, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import {
  Eye,
  FileAudio,
  FileText,
  FileVideo,
  FolderPlus,
  Image as ImageIcon,
  LayoutGrid,
  List,
  Pencil,
  RefreshCw,
  Search,
  Trash2,
  Upload,
  X,
  type LucideIcon,
} from 'lucide-react';
import { useCommand } from '@/core/command';
import { label, useDictionary } from '@/core/dictionaries';
import { usePagedList } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button, clearMessages, message } from '@/core/ui';
import { focusRing, mutedText } from '@/core/ui/tokens';
import { ActionMenu, inputClass } from '../components/controls';
import {
  changeAssetStatus,
  fetchAssets,
  fetchFolders,
  fetchTags,
  materialKeys,
  updateAsset,
  type MaterialAsset,
} from './api';
import { MaterialDetails } from './MaterialDetails';
import {
  EditAssetDialog,
  FolderDialog,
  NO_MANAGE_TEXT,
  UploadDialog,
  type FolderDialogMode,
} from './MaterialDialogs';
import { MaterialPreviewDialog } from './MaterialPreviewDialog';
import {
  applyMaterialFilter,
  DEFAULT_MATERIAL_FILTER,
  GRID_PAGE_SIZE,
  LIST_PAGE_SIZE,
  type MaterialFilter,
} from './materialFilter';
import {
  flattenFolders,
  folderIndent,
  formatSize,
  MATERIAL_KINDS,
  mediaSizeText,
} from './materialRules';

const KIND_ICONS: Record<string, LucideIcon> = {
  IMAGE: ImageIcon,
  VIDEO: FileVideo,
  AUDIO: FileAudio,
  PDF: FileText,
  TEXT: FileText,
};

type Open =
  | { kind: 'upload' }
  | { kind: 'edit'; asset: MaterialAsset }
  | { kind: 'preview'; asset: MaterialAsset }
  | { kind: 'folder'; mode: FolderDialogMode }
  | null;

export default function MaterialLibraryScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'material-library.manage');
  const kinds = useDictionary('MATERIAL_KIND');
  const statuses = useDictionary('MATERIAL_ASSET_STATUS');
  const [view, setView] = useState<'grid' | 'list'>('grid');
  const [open, setOpen] = useState<Open>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [search, setSearch] = useState('');

  const list = usePagedList<MaterialAsset, MaterialFilter>({
    key: materialKeys.assets,
    fetch: fetchAssets,
    defaults: DEFAULT_MATERIAL_FILTER,
    toQuery: applyMaterialFilter,
    enabled: true,
    pageSize: GRID_PAGE_SIZE,
  });
  const folders = useQuery({
    queryKey: materialKeys.folders,
    queryFn: ({ signal }) => fetchFolders(signal),
    meta: { suppressGlobalError: true },
  });
  const tags = useQuery({
    queryKey: materialKeys.tags,
    queryFn: ({ signal }) => fetchTags(signal),
    meta: { suppressGlobalError: true },
  });
  const flat = flattenFolders(folders.data ?? []);
  const filter = list.edited;

  // A failed read of assets, folders or tags shows its message, replacing other messages.
  const failure = list.query.error ?? folders.error ?? tags.error;
  useEffect(() => {
    if (failure instanceof Error && failure.message) {
      clearMessages();
      message.error(failure.message);
    }
  }, [failure]);

  const apply = (next: Partial<MaterialFilter>) => list.replace({ ...filter, ...next });
  const refreshAll = () => {
    list.refresh();
    void folders.refetch();
    void tags.refetch();
  };
  const selected = list.rows.find((asset) => asset.documentId === selectedId) ?? null;
  const folderName =
    filter.folderId === 'ROOT'
      ? '未分类'
      : (flat.find((folder) => folder.documentId === filter.folderId)?.name ?? '');
  const chosenFolder = flat.find((folder) => folder.documentId === filter.folderId) ?? null;

  const status = useCommand({
    send: changeAssetStatus,
    invalidates: [materialKeys.all],
    conflict: { reread: [materialKeys.assets] },
    failureText: '状态更新失败',
    successText: (asset) =>
      asset.status === 'ACTIVE'
        ? '素材已恢复为可用状态'
        : '素材已归档，30 天内可恢复，过期后由后台清理',
  });
  const publicSwitch = useCommand({
    send: updateAsset,
    invalidates: [materialKeys.all],
    conflict: { reread: [materialKeys.assets] },
    failureText: '素材元数据保存失败',
    successText: (asset) =>
      asset.isPublic ? '素材已公开，任何人无需登录即可访问' : '素材已取消公开',
  });
  const manage = (run: () => void) => () => {
    if (!canManage) return message.error(NO_MANAGE_TEXT);
    run();
  };
  const toggleStatus = (asset: MaterialAsset) =>
    manage(
      () =>
        void status.submit({
          id: asset.documentId,
          expectedVersion: asset.version,
          to: asset.status === 'ACTIVE' ? 'ARCHIVED' : 'ACTIVE',
        }),
    )();
  const togglePublic = (asset: MaterialAsset) =>
    manage(
      () =>
        void publicSwitch.submit({
          id: asset.documentId,
          expectedVersion: asset.version,
          isPublic: !asset.isPublic,
        }),
    )();
  const choose = (asset: MaterialAsset) =>
    setSelectedId((current) => (current === asset.documentId ? null : asset.documentId));
  const needFolder = (run: (folder: NonNullable<typeof chosenFolder>) => void) =>
    manage(() => {
      if (!chosenFolder) return message.warning('请先在左侧选择一个具体的自建文件夹');
      run(chosenFolder);
    });
  const switchView = (next: 'grid' | 'list') => {
    setView(next);
    list.changePageSize(next === 'grid' ? GRID_PAGE_SIZE : LIST_PAGE_SIZE);
  };
  const actionsOf = (asset: MaterialAsset) => [
    ...(asset.status === 'ACTIVE'
      ? [{ label: '安全预览', onSelect: () => setOpen({ kind: 'preview', asset }) }]
      : []),
    { label: '编辑元数据', onSelect: manage(() => setOpen({ kind: 'edit', asset })) },
    asset.status === 'ACTIVE'
      ? { label: '归档素材', onSelect: () => toggleStatus(asset), destructive: true }
      : { label: '恢复素材', onSelect: () => toggleStatus(asset) },
  ];
  const total = list.query.data?.total ?? 0;
  const pageCount = list.query.data?.pageCount ?? 0;

  return (
    <div className="flex min-h-full flex-col gap-4 p-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <div className="flex items-center gap-2">
            <h1 className="text-lg font-semibold">素材中心</h1>
            <span className="rounded bg-slate-100 px-1.5 py-0.5 text-xs dark:bg-slate-800">
              私有源存储 · 可选公开访问
            </span>
          </div>
          <p className={`text-sm ${mutedText}`}>
            私有素材按需签发临时链接，公开素材提供无需登录的稳定访问地址。
          </p>
        </div>
        <div className="flex items-center gap-2">
          <Button onClick={manage(() => setOpen({ kind: 'upload' }))}>
            <Upload className="h-4 w-4" aria-hidden />
            上传素材
          </Button>
          <Button variant="secondary" onClick={refreshAll}>
            <RefreshCw className={`h-4 w-4 ${list.busy ? 'animate-spin' : ''}`} aria-hidden />
            刷新数据
          </Button>
        </div>
      </header>

      <section
        aria-label="素材筛选"
        className="flex flex-wrap items-center gap-2 rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900"
      >
        <div className="relative">
          <Search
            className="pointer-events-none absolute left-2 top-2 h-4 w-4 text-slate-400"
            aria-hidden
          />
          <input
            aria-label="搜索素材"
            placeholder="搜索标题、原文件名或编号..."
            className={`${inputClass} w-64 pl-7 pr-7`}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') apply({ query: search.trim() });
            }}
          />
          {search ? (
            <button
              type="button"
              aria-label="清除搜索关键字"
              className={`absolute right-1.5 top-1.5 rounded p-0.5 text-slate-400 ${focusRing}`}
              onClick={() => {
                setSearch('');
                apply({ query: '' });
              }}
            >
              <X className="h-4 w-4" aria-hidden />
            </button>
          ) : null}
        </div>
        <select
          aria-label="素材类型"
          className={inputClass}
          value={filter.kind}
          onChange={(event) => apply({ kind: event.target.value })}
        >
          <option value="ALL">全部类型</option>
          {MATERIAL_KINDS.map((kind) => (
            <option key={kind} value={kind}>
              {label(kinds, kind)}
            </option>
          ))}
        </select>
        <select
          aria-label="素材状态"
          className={inputClass}
          value={filter.status}
          onChange={(event) => apply({ status: event.target.value })}
        >
          {['ACTIVE', 'ARCHIVED'].map((value) => (
            <option key={value} value={value}>
              {label(statuses, value)}
            </option>
          ))}
        </select>
        <Button variant="secondary" onClick={() => apply({ query: search.trim() })}>
          查询
        </Button>
        <Button
          variant="secondary"
          onClick={() => {
            setSearch('');
            list.reset();
          }}
        >
          重置
        </Button>
        <div className="ml-auto flex gap-1 rounded-md bg-slate-100 p-1 dark:bg-slate-800">
          <button
            type="button"
            aria-label="网格视图"
            title="网格视图"
            aria-pressed={view === 'grid'}
            className={`rounded p-1 aria-pressed:bg-white dark:aria-pressed:bg-slate-900 ${focusRing}`}
            onClick={() => switchView('grid')}
          >
            <LayoutGrid className="h-4 w-4" aria-hidden />
          </button>
          <button
            type="button"
            aria-label="列表视图"
            title="列表视图"
            aria-pressed={view === 'list'}
            className={`rounded p-1 aria-pressed:bg-white dark:aria-pressed:bg-slate-900 ${focusRing}`}
            onClick={() => switchView('list')}
          >
            <List className="h-4 w-4" aria-hidden />
          </button>
        </div>
      </section>

      <div className="flex min-h-0 flex-1 gap-3">
        <nav
          aria-label="素材目录"
          className="flex w-56 shrink-0 flex-col gap-3 rounded-lg border border-slate-200 bg-white p-3 text-sm dark:border-slate-700 dark:bg-slate-900"
        >
          <div className="flex items-center justify-between">
            <span className="font-semibold">素材目录</span>
            <span className="flex gap-0.5">
              <Button
                variant="ghost"
                size="icon"
                aria-label="新建文件夹"
                title="新建文件夹"
                onClick={manage(() =>
                  setOpen({
                    kind: 'folder',
                    mode: { kind: 'create', parentId: chosenFolder?.documentId ?? null },
                  }),
                )}
              >
                <FolderPlus className="h-4 w-4" aria-hidden />
              </Button>
              <Button
                variant="ghost"
                size="icon"
                aria-label="编辑当前文件夹"
                title="编辑当前文件夹"
                onClick={needFolder((folder) =>
                  setOpen({ kind: 'folder', mode: { kind: 'edit', folder } }),
                )}
              >
                <Pencil className="h-4 w-4" aria-hidden />
              </Button>
              <Button
                variant="ghost"
                size="icon"
                aria-label="删除当前空文件夹"
                title="删除当前空文件夹"
                onClick={needFolder((folder) =>
                  setOpen({ kind: 'folder', mode: { kind: 'delete', folder } }),
                )}
              >
                <Trash2 className="h-4 w-4" aria-hidden />
              </Button>
            </span>
          </div>
          <ul className="flex flex-col gap-0.5">
            {[
              { id: '', text: '全部素材' },
              { id: 'ROOT', text: '未分类素材' },
            ].map((entry) => (
              <li key={entry.text}>
                <button
                  type="button"
                  aria-pressed={filter.folderId === entry.id}
                  className={`w-full rounded px-2 py-1 text-left aria-pressed:bg-slate-100 aria-pressed:font-medium dark:aria-pressed:bg-slate-800 ${focusRing}`}
                  onClick={() => apply({ folderId: entry.id })}
                >
                  {entry.text}
                </button>
              </li>
            ))}
          </ul>
          <div>
            <p className={`mb-1 text-xs ${mutedText}`}>业务分类</p>
            <ul className="flex flex-col gap-0.5">
              {flat.map((folder) => (
                <li key={folder.documentId}>
                  <button
                    type="button"
                    aria-pressed={filter.folderId === folder.documentId}
                    style={{ paddingLeft: folderIndent(folder.depth) }}
                    className={`w-full truncate rounded py-1 pr-2 text-left aria-pressed:bg-slate-100 aria-pressed:font-medium dark:aria-pressed:bg-slate-800 ${focusRing}`}
                    title={folder.path}
                    onClick={() => apply({ folderId: folder.documentId })}
                  >
                    {folder.name}
                  </button>
                </li>
              ))}
            </ul>
          </div>
          <div>
            <div className="mb-1 flex items-center justify-between">
              <span className={`text-xs ${mutedText}`}>素材标签</span>
              <button
                type="button"
                className={`text-xs ${mutedText} ${focusRing}`}
                onClick={() => apply({ tag: '' })}
              >
                清除
              </button>
            </div>
            <div className="flex flex-wrap gap-1">
              {(tags.data ?? []).map((tag) => (
                <button
                  key={tag.documentId}
                  type="button"
                  aria-pressed={filter.tag === tag.name}
                  className={`rounded-full border border-slate-200 px-2 py-0.5 text-xs aria-pressed:border-[var(--krov-accent,#059669)] aria-pressed:text-[var(--krov-accent,#059669)] dark:border-slate-700 ${focusRing}`}
                  onClick={() => apply({ tag: filter.tag === tag.name ? '' : tag.name })}
                >
                  {tag.name}
                </button>
              ))}
            </div>
          </div>
        </nav>

        <section
          aria-label="素材列表"
          aria-busy={list.busy || undefined}
          className="flex min-w-0 flex-1 flex-col gap-3"
        >
          {list.query.isPending ? (
            <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
              {Array.from({ length: 8 }, (_, i) => (
                <div
                  key={i}
                  aria-hidden
                  className="h-40 animate-pulse rounded-lg bg-slate-100 dark:bg-slate-800"
                />
              ))}
            </div>
          ) : list.query.isError && list.rows.length === 0 ? (
            <div role="alert" className="flex flex-col items-center gap-2 py-16 text-center">
              <p className="font-medium">素材列表暂不可用，请刷新重试</p>
              <Button variant="secondary" onClick={refreshAll}>
                刷新数据
              </Button>
            </div>
          ) : list.rows.length === 0 ? (
            <div className="flex flex-col items-center gap-2 py-16 text-center">
              <p className="font-medium">没有找到匹配的素材</p>
              <p className={`text-sm ${mutedText}`}>
                当前目录下暂无符合筛选条件的素材。可点击“上传素材”直传并自动入库。
              </p>
              <Button onClick={manage(() => setOpen({ kind: 'upload' }))}>立即上传</Button>
            </div>
          ) : view === 'grid' ? (
            <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-4">
              {list.rows.map((asset) => {
                const Icon = KIND_ICONS[asset.kind] ?? FileText;
                return (
                  <article
                    key={asset.documentId}
                    aria-label={asset.title}
                    aria-selected={selectedId === asset.documentId}
                    className="flex cursor-pointer flex-col gap-2 rounded-lg border border-slate-200 bg-white p-3 aria-selected:border-[var(--krov-accent,#059669)] dark:border-slate-700 dark:bg-slate-900"
                    onClick={() => choose(asset)}
                  >
                    <div className="flex items-center justify-between text-xs">
                      <span className="flex items-center gap-1">
                        <Icon className="h-4 w-4" aria-hidden />
                        {label(kinds, asset.kind) || '未知类型'}
                      </span>
                      <span className="flex items-center gap-2">
                        <span>{label(statuses, asset.status)}</span>
                        <span title={`已被引用 ${asset.referenceCount} 处`}>
                          {asset.referenceCount} 引用
                        </span>
                      </span>
                    </div>
                    <div className={`flex justify-between text-xs ${mutedText}`}>
                      <span>{mediaSizeText(asset)}</span>
                      <span>{formatSize(asset.sizeBytes)}</span>
                    </div>
                    <p className="truncate font-medium" title={asset.title}>
                      {asset.title}
                    </p>
                    <p className={`truncate text-xs ${mutedText}`}>{asset.originalFilename}</p>
                    <div className="flex items-center justify-between">
                      <Button
                        size="sm"
                        variant="secondary"
                        disabled={asset.status !== 'ACTIVE'}
                        onClick={(event) => {
                          event.stopPropagation();
                          setOpen({ kind: 'preview', asset });
                        }}
                      >
                        <Eye className="h-4 w-4" aria-hidden />
                        安全预览
                      </Button>
                      <ActionMenu actions={actionsOf(asset)} />
                    </div>
                  </article>
                );
              })}
            </div>
          ) : (
            <table className="w-full text-sm">
              <thead>
                <tr className={`text-left text-xs ${mutedText}`}>
                  <th className="p-2">素材标题 / 原文件名</th>
                  <th className="p-2">类型</th>
                  <th className="p-2">大小 / 规格</th>
                  <th className="p-2">所属目录</th>
                  <th className="p-2">标签</th>
                  <th className="p-2">引用</th>
                  <th className="p-2">状态 / 访问</th>
                  <th className="p-2">操作</th>
                </tr>
              </thead>
              <tbody>
                {list.rows.map((asset) => (
                  <tr
                    key={asset.documentId}
                    aria-selected={selectedId === asset.documentId}
                    className="cursor-pointer border-t border-slate-100 aria-selected:bg-slate-50 dark:border-slate-800 dark:aria-selected:bg-slate-800"
                    onClick={() => choose(asset)}
                  >
                    <td className="p-2">
                      <p className="font-medium">{asset.title}</p>
                      <p className={`text-xs ${mutedText}`}>{asset.originalFilename}</p>
                    </td>
                    <td className="p-2">{label(kinds, asset.kind) || '未知类型'}</td>
                    <td className="p-2">
                      {formatSize(asset.sizeBytes)}
                      <p className={`text-xs ${mutedText}`}>{mediaSizeText(asset)}</p>
                    </td>
                    <td className="p-2">{asset.folder?.path ?? '未分类'}</td>
                    <td className="p-2">{asset.tags.map((tag) => tag.name).join('，')}</td>
                    <td className="p-2">{asset.referenceCount}</td>
                    <td className="p-2">
                      {label(statuses, asset.status)}
                      {asset.isPublic ? (
                        <span className="ml-1 rounded bg-emerald-50 px-1 text-xs text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300">
                          公开
                        </span>
                      ) : null}
                    </td>
                    <td className="p-2" onClick={(event) => event.stopPropagation()}>
                      <span className="flex gap-1">
                        {asset.status === 'ACTIVE' ? (
                          <Button
                            size="sm"
                            variant="ghost"
                            onClick={() => setOpen({ kind: 'preview', asset })}
                          >
                            预览
                          </Button>
                        ) : null}
                        <Button
                          size="sm"
                          variant="ghost"
                          onClick={manage(() => setOpen({ kind: 'edit', asset }))}
                        >
                          编辑
                        </Button>
                        <Button size="sm" variant="ghost" onClick={() => toggleStatus(asset)}>
                          {asset.status === 'ACTIVE' ? '归档' : '恢复'}
                        </Button>
                      </span>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}

          <footer className="mt-auto flex flex-wrap items-center gap-3 text-sm">
            <span>共检索到 {total} 项素材</span>
            {filter.folderId ? <span className={mutedText}>目录: {folderName}</span> : null}
            {filter.tag ? <span className={mutedText}>标签: {filter.tag}</span> : null}
            <span className="ml-auto flex gap-2">
              <Button
                variant="secondary"
                size="sm"
                disabled={list.page <= 1}
                onClick={() => list.setPage(list.page - 1)}
              >
                上一页
              </Button>
              <Button
                variant="secondary"
                size="sm"
                disabled={list.page >= pageCount}
                onClick={() => list.setPage(list.page + 1)}
              >
                下一页
              </Button>
            </span>
          </footer>
        </section>

        {selected ? (
          <MaterialDetails
            asset={selected}
            canManage={canManage}
            switching={publicSwitch.running}
            onClose={() => setSelectedId(null)}
            onPreview={() => setOpen({ kind: 'preview', asset: selected })}
            onEdit={manage(() => setOpen({ kind: 'edit', asset: selected }))}
            onTogglePublic={() => togglePublic(selected)}
          />
        ) : null}
      </div>

      {open?.kind === 'upload' ? (
        <UploadDialog
          folders={flat}
          folderId={chosenFolder?.documentId ?? 'ROOT'}
          onClose={() => setOpen(null)}
          onUploaded={(asset) => {
            setSelectedId(asset.documentId);
            refreshAll();
          }}
        />
      ) : null}
      {open?.kind === 'edit' ? (
        <EditAssetDialog asset={open.asset} folders={flat} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'preview' ? (
        <MaterialPreviewDialog asset={open.asset} onClose={() => setOpen(null)} />
      ) : null}
      {open?.kind === 'folder' ? (
        <FolderDialog
          mode={open.mode}
          folders={flat}
          onClose={() => setOpen(null)}
          onDone={() => apply({ folderId: '' })}
        />
      ) : null}
    </div>
  );
}
