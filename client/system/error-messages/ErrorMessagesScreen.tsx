import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { FilterBar, PagedTable, usePagedList, type Column, type FilterField } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { ConfigurationFrame } from '../configuration/ConfigurationFrame';
import {
  errorMessageKeys,
  fetchMessages,
  fetchTypes,
  type ErrorMessage,
  type ErrorType,
} from './api';
import { EditMessageDialog } from './EditMessageDialog';
import { HistoryDialog } from './HistoryDialog';
import {
  applyMessageFilter,
  CUSTOMIZED_OPTIONS,
  DEFAULT_MESSAGE_FILTER,
  matchingTypes,
  selectedType,
  type MessageFilter,
} from './model/messageFilter';
import { ResetMessageDialog } from './ResetMessageDialog';

const FIELDS: readonly FilterField<MessageFilter>[] = [
  {
    kind: 'text',
    key: 'keyword',
    label: '错误提示搜索',
    placeholder: '错误码、消息键、默认文案或覆盖文案',
  },
  { kind: 'select', key: 'customized', label: '覆盖状态', options: CUSTOMIZED_OPTIONS },
];

type Opened =
  | { kind: 'edit'; key: string }
  | { kind: 'reset'; message: ErrorMessage }
  | { kind: 'history'; key: string };

function TypeColumn({
  types,
  selected,
  onSelect,
  onRefresh,
  refreshing,
}: {
  types: readonly ErrorType[];
  selected: string | null;
  onSelect: (type: string) => void;
  onRefresh: () => void;
  refreshing: boolean;
}) {
  const typeLabels = useDictionary('ERROR_MESSAGE_TYPE');
  const [search, setSearch] = useState('');
  const shown = matchingTypes(types, search);
  const total = types.reduce((sum, t) => sum + t.total, 0);
  const customized = types.reduce((sum, t) => sum + t.customized, 0);
  return (
    <aside className="flex w-72 shrink-0 flex-col gap-2 rounded border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">错误分类</span>
        <Button size="sm" disabled={refreshing} onClick={onRefresh}>
          刷新目录
        </Button>
      </div>
      <div className="relative">
        <input
          aria-label="搜索分类"
          className={`h-8 w-full px-2 pr-7 text-sm ${fieldSurface} ${focusRing}`}
          placeholder="搜索分类名称或编码"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        {search ? (
          <button
            type="button"
            aria-label="清除分类搜索"
            className="absolute right-1.5 top-1.5 text-slate-400"
            onClick={() => setSearch('')}
          >
            <X className="h-4 w-4" />
          </button>
        ) : null}
      </div>
      <div className={`flex justify-between text-xs ${mutedText}`}>
        <span>{`共 ${total} 条错误提示`}</span>
        <span>{`已覆盖 ${customized}`}</span>
      </div>
      <ul aria-label="错误分类" className="flex flex-col gap-1 overflow-auto">
        {shown.length === 0 ? (
          <li className={`p-2 text-sm ${mutedText}`}>没有匹配的错误分类</li>
        ) : null}
        {shown.map((t) => (
          <li key={t.type}>
            <button
              type="button"
              aria-current={t.type === selected ? 'true' : undefined}
              data-error-type={t.type}
              onClick={() => onSelect(t.type)}
              className={`flex w-full flex-col gap-0.5 rounded p-2 text-left text-sm ${t.type === selected ? 'bg-sky-50 ring-1 ring-primary dark:bg-sky-950' : 'hover:bg-slate-50 dark:hover:bg-slate-800'}`}
            >
              <span className="flex justify-between">
                <span className="font-medium">{t.name}</span>
                <span className="tabular-nums">
                  {t.customized}/{t.total}
                </span>
              </span>
              <span className={`text-xs ${mutedText}`}>
                {label(typeLabels, t.type)} · {t.type}
              </span>
              <span className={`text-xs ${mutedText}`}>{t.description}</span>
            </button>
          </li>
        ))}
      </ul>
      <p className={`mt-auto text-xs ${mutedText}`}>
        每次仅按需加载当前分类，避免全量目录常驻浏览器。
      </p>
    </aside>
  );
}

/** "错误提示中心": the built-in error texts by type and their operator overrides. */
export default function ErrorMessagesScreen() {
  const permissions = usePermissions();
  const canManage = has(permissions, 'error-message.manage');
  const canRead = canManage || has(permissions, 'error-message.read');
  const [chosen, setChosen] = useState<string | null>(null);
  const [opened, setOpened] = useState<Opened | null>(null);
  const types = useQuery({
    queryKey: errorMessageKeys.types,
    queryFn: ({ signal }) => fetchTypes(signal),
    enabled: canRead,
    meta: { suppressGlobalError: true },
  });
  const type = selectedType(types.data ?? [], chosen);
  const list = usePagedList({
    key: errorMessageKeys.messages(type ?? ''),
    fetch: (query, paging, signal) => fetchMessages(type!, query, paging, signal),
    defaults: DEFAULT_MESSAGE_FILTER,
    toQuery: applyMessageFilter,
    enabled: canRead && type !== null,
  });

  const columns: readonly Column<ErrorMessage>[] = [
    {
      id: 'key',
      header: '消息键 / 错误码',
      cell: (m) => (
        <div className="flex flex-col">
          <span className="break-all font-mono text-xs">{m.messageKey}</span>
          <span className={`font-mono text-xs ${mutedText}`}>{m.code}</span>
        </div>
      ),
    },
    {
      id: 'status',
      header: 'HTTP',
      cell: (m) => (
        <span className={`tabular-nums ${m.httpStatus >= 500 ? 'font-medium text-rose-600' : ''}`}>
          {m.httpStatus}
        </span>
      ),
    },
    { id: 'default', header: '代码默认文案', cell: (m) => m.defaultMessage },
    {
      id: 'effective',
      header: '当前生效文案',
      cell: (m) => (
        <span className={m.customized ? 'font-medium text-primary' : ''}>{m.effectiveMessage}</span>
      ),
    },
    {
      id: 'customized',
      header: '覆盖状态',
      cell: (m) => (
        <div className="flex flex-col">
          <span>{m.customized ? '已覆盖' : '代码默认'}</span>
          <span className={`text-xs ${mutedText}`}>v{m.version}</span>
        </div>
      ),
    },
    {
      id: 'updated',
      header: '更新时间',
      cell: (m) => <span className="tabular-nums">{formatDateTime(m.updatedAtBusiness)}</span>,
    },
  ];

  return (
    <ConfigurationFrame
      title="错误提示中心"
      text="按业务分类维护三端生效的安全中文提示；仅覆盖文案，不改变错误码、HTTP 状态、权限或业务规则。"
    >
      <div className="flex min-h-0 flex-1 gap-3">
        <TypeColumn
          types={types.data ?? []}
          selected={type}
          refreshing={types.isFetching || list.busy}
          onRefresh={() => {
            void types.refetch();
            list.refresh();
          }}
          onSelect={(next) => {
            setChosen(next);
            list.setPage(1);
          }}
        />
        <div className="min-w-0 flex-1 rounded border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
          <FilterBar list={list} fields={FIELDS} idPrefix="error-messages" />
          <PagedTable
            list={list}
            label="错误提示"
            columns={columns}
            rowKey={(m) => m.messageKey}
            rowProps={(m) => ({ 'data-message-key': m.messageKey })}
            texts={{
              loading: '正在读取当前分类…',
              failed: '错误提示读取失败',
              empty: '当前筛选条件下暂无错误提示',
            }}
            rowActions={(m) => (
              <div className="flex gap-1">
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() => setOpened({ kind: 'edit', key: m.messageKey })}
                >
                  {canManage ? '编辑' : '查看详情'}
                </Button>
                <Button
                  size="sm"
                  variant="ghost"
                  onClick={() => setOpened({ kind: 'history', key: m.messageKey })}
                >
                  变更历史
                </Button>
                {canManage && m.customized ? (
                  <Button
                    size="sm"
                    variant="ghost"
                    onClick={() => setOpened({ kind: 'reset', message: m })}
                  >
                    恢复默认
                  </Button>
                ) : null}
              </div>
            )}
            noun="条提示"
          />
        </div>
      </div>
      {opened?.kind === 'edit' ? (
        <EditMessageDialog
          messageKey={opened.key}
          canManage={canManage}
          onClose={() => setOpened(null)}
        />
      ) : null}
      {opened?.kind === 'reset' ? (
        <ResetMessageDialog message={opened.message} onClose={() => setOpened(null)} />
      ) : null}
      {opened?.kind === 'history' ? (
        <HistoryDialog messageKey={opened.key} onClose={() => setOpened(null)} />
      ) : null}
    </ConfigurationFrame>
  );
}
