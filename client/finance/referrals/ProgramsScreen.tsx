import { useState } from 'react';
import {
  FilterBar,
  FilterFieldBox,
  PagedTable,
  putChoice,
  putText,
  usePagedList,
  type AppliedQuery,
  type Column,
  type FilterField,
} from '@/core/list';
import {
  DictionaryBadge,
  label,
  options as dictionaryOptions,
  useDictionary,
} from '@/core/dictionaries';
import { formatBps } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button } from '@/core/ui';
import { StatusSelect } from '../settlements/components/cells';
import { FinanceFrame } from '../settlements/components/FinanceFrame';
import { fetchPrograms, referralKeys, type ReferralProgram } from './api';
import { ProgramDialog, ProgramStatusDialog } from './ProgramDialogs';

interface ProgramFilter {
  keyword: string;
  status: string;
}
const DEFAULT_FILTER: ProgramFilter = { keyword: '', status: 'ALL' };
function applyFilter(f: ProgramFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'keyword', f.keyword);
  putChoice(q, 'status', f.status);
  return q;
}
const FIELDS: readonly FilterField<ProgramFilter>[] = [
  { kind: 'text', key: 'keyword', label: '代码 / 主体名称', placeholder: '输入推荐码或主体名称' },
];

type Opened =
  { kind: 'edit'; program: ReferralProgram | null } | { kind: 'status'; program: ReferralProgram };

export default function ProgramsScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('REFERRAL_PROGRAM_STATUS');
  const types = useDictionary('REFERRAL_SUBJECT_TYPE');
  const [opened, setOpened] = useState<Opened | null>(null);
  const canManage = has(permissions, 'referral.manage');
  const list = usePagedList({
    key: referralKeys.programs,
    fetch: fetchPrograms,
    defaults: DEFAULT_FILTER,
    toQuery: applyFilter,
    enabled: has(permissions, 'referral.read'),
  });
  const columns: Column<ReferralProgram>[] = [
    {
      id: 'code',
      header: '代码',
      cell: (p) => (
        <div className="flex flex-col">
          <strong className="font-mono">{p.code}</strong>
          <span className="text-xs text-slate-500">{p.programNo}</span>
        </div>
      ),
    },
    {
      id: 'subject',
      header: '推荐主体',
      cell: (p) => (
        <div className="flex flex-col">
          <span>{p.subjectName}</span>
          <span className="text-xs text-slate-500">
            {p.serviceProvider?.displayName || p.serviceProvider?.serviceProviderNo || '—'}
          </span>
        </div>
      ),
    },
    { id: 'type', header: '类型', cell: (p) => label(types, p.subjectType) },
    { id: 'rate', header: '比例', cell: (p) => formatBps(p.rateBps, 2) },
    {
      id: 'status',
      header: '状态 / 有效期',
      cell: (p) => (
        <div className="flex flex-col gap-0.5 text-xs">
          <DictionaryBadge code="REFERRAL_PROGRAM_STATUS" value={p.status} />
          <span>
            {p.effectiveFrom ? formatDateTime(p.effectiveFrom) : '立即生效'} —{' '}
            {p.effectiveTo ? formatDateTime(p.effectiveTo) : '长期有效'}
          </span>
        </div>
      ),
    },
  ];
  return (
    <FinanceFrame
      title="推荐主体"
      description="管理推荐码和首单提成规则；规则调整不追溯既有关系。"
      refresh={{ label: '刷新推荐主体', busy: list.busy, onRefresh: list.refresh }}
      actions={
        canManage ? (
          <Button onClick={() => setOpened({ kind: 'edit', program: null })}>新建推荐主体</Button>
        ) : null
      }
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="referral-programs">
        <FilterFieldBox label="状态">
          <StatusSelect
            value={list.edited.status}
            options={dictionaryOptions(
              statuses,
              ['ENABLED', 'DISABLED'],
              [{ value: 'ALL', label: '全部状态' }],
            )}
            onChange={(status) => list.replace({ ...list.edited, status })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="推荐主体列表"
        columns={columns}
        rowKey={(p) => p.documentId}
        rowProps={(p) => ({ 'data-program-code': p.code })}
        texts={{
          loading: '正在读取推荐主体…',
          failed: '推荐主体读取失败',
          empty: '暂无推荐主体',
          retry: '读取失败，点击重试',
        }}
        rowActions={(p) => (
          <div className="flex gap-1">
            <Button
              size="sm"
              variant="secondary"
              disabled={!canManage}
              onClick={() => setOpened({ kind: 'edit', program: p })}
            >
              编辑
            </Button>
            <Button
              size="sm"
              variant="secondary"
              disabled={!canManage}
              onClick={() => setOpened({ kind: 'status', program: p })}
            >
              {p.status === 'ENABLED' ? '停用' : '启用'}
            </Button>
          </div>
        )}
        noun="个推荐主体"
      />
      {opened?.kind === 'edit' ? (
        <ProgramDialog program={opened.program} onClose={() => setOpened(null)} />
      ) : null}
      {opened?.kind === 'status' ? (
        <ProgramStatusDialog program={opened.program} onClose={() => setOpened(null)} />
      ) : null}
    </FinanceFrame>
  );
}
