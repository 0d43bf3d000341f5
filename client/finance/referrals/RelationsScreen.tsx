import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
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
import { DictionaryBadge, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { formatBps } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { Button, Select, message } from '@/core/ui';
import { StatusSelect } from '../settlements/components/cells';
import { FinanceFrame } from '../settlements/components/FinanceFrame';
import { readAllPages } from '../settlements/model/settlementRules';
import {
  correctRelation,
  fetchEnabledProgramPage,
  fetchRelations,
  referralKeys,
  type ReferralRelation,
} from './api';
import { correctable, correctionChoices, correctionProblem } from './model/programRules';

interface RelationFilter {
  ownerNo: string;
  status: string;
}
const DEFAULT_FILTER: RelationFilter = { ownerNo: '', status: 'ALL' };
function applyFilter(f: RelationFilter): AppliedQuery {
  const q: Record<string, string> = {};
  putText(q, 'ownerNo', f.ownerNo);
  putChoice(q, 'status', f.status);
  return q;
}
const FIELDS: readonly FilterField<RelationFilter>[] = [
  { kind: 'text', key: 'ownerNo', label: '老板编号', placeholder: '输入 V 开头老板编号' },
];

function CorrectionDialog({
  relation,
  onClose,
}: {
  relation: ReferralRelation;
  onClose: () => void;
}) {
  const [programId, setProgramId] = useState<string | null>(null);
  const [reason, setReason] = useState('');
  const programs = useQuery({
    queryKey: referralKeys.enabledPrograms,
    queryFn: ({ signal }) => readAllPages((page) => fetchEnabledProgramPage(page, signal)),
    meta: { suppressGlobalError: true },
  });
  const command = useCommand({
    send: correctRelation,
    invalidates: [referralKeys.all],
    conflict: { reread: [referralKeys.all] },
    failureText: '推荐关系纠错失败',
    successText: '原关系已标记为纠错，并创建新的有效关系',
    onSuccess: onClose,
  });
  const problem = correctionProblem(programId, reason);
  const count = [...reason.trim()].length;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="纠错推荐关系"
      description="不会覆盖原记录：旧关系转为已纠错，新建有效关系。"
      running={command.running}
      confirm={{
        label: '确认纠错',
        disabled: problem !== null,
        onConfirm: () => {
          if (problem || !programId) {
            message.error(problem ?? '请选择新的已启用推荐主体');
            return;
          }
          void command.submit({
            id: relation.documentId,
            newReferralProgramId: programId,
            reason: reason.trim(),
          });
        },
      }}
    >
      <div className="flex flex-col gap-3">
        <Select
          label="新的已启用推荐主体"
          searchable
          placeholder="选择推荐主体"
          emptyText={programs.isPending ? '正在读取推荐主体' : '没有可用推荐主体'}
          disabled={programs.isError}
          options={correctionChoices(
            programs.data ?? [],
            relation.referralProgram?.documentId,
            (bps) => formatBps(bps, 2),
          )}
          value={programId}
          onChange={setProgramId}
        />
        {programs.isError ? (
          <Button variant="secondary" size="sm" onClick={() => void programs.refetch()}>
            推荐主体读取失败，点击重试
          </Button>
        ) : null}
        <ReasonField
          label="纠错原因"
          value={reason}
          onChange={setReason}
          max={3000}
          subject="纠错原因"
          hint={`请选择新主体，原因至少 5 个字；当前 ${count} 个字。`}
        />
      </div>
    </CommandDialog>
  );
}

export default function RelationsScreen() {
  const permissions = usePermissions();
  const statuses = useDictionary('REFERRAL_RELATION_STATUS');
  const [correcting, setCorrecting] = useState<ReferralRelation | null>(null);
  const list = usePagedList({
    key: referralKeys.relations,
    fetch: fetchRelations,
    defaults: DEFAULT_FILTER,
    toQuery: applyFilter,
    enabled: has(permissions, 'referral.read'),
  });
  const columns: Column<ReferralRelation>[] = [
    {
      id: 'owner',
      header: '老板资料',
      cell: (r) => <span className="font-mono">{r.owner?.ownerNo || '—'}</span>,
    },
    { id: 'program', header: '推荐计划', cell: (r) => r.referralProgram?.subjectName || '—' },
    {
      id: 'code',
      header: '代码快照',
      cell: (r) => <span className="font-mono">{r.codeSnapshot}</span>,
    },
    { id: 'rate', header: '比例快照', cell: (r) => formatBps(r.rateBpsSnapshot, 2) },
    {
      id: 'status',
      header: '建立时间 / 状态',
      cell: (r) => (
        <div className="flex flex-col gap-0.5 text-xs">
          <span className="flex flex-wrap gap-1">
            <DictionaryBadge code="REFERRAL_RELATION_STATUS" value={r.status} />
            {r.firstOrderState ? (
              <DictionaryBadge code="REFERRAL_FIRST_ORDER_STATE" value={r.firstOrderState} />
            ) : null}
          </span>
          <span>{formatDateTime(r.establishedAt)}</span>
        </div>
      ),
    },
  ];
  return (
    <FinanceFrame
      title="推荐关系"
      description="推荐归因按历史快照保存；纠错会保留原记录并创建新关系。"
      refresh={{ label: '刷新推荐关系', busy: list.busy, onRefresh: list.refresh }}
    >
      <FilterBar list={list} fields={FIELDS} idPrefix="referral-relations">
        <FilterFieldBox label="状态">
          <StatusSelect
            value={list.edited.status}
            options={dictionaryOptions(
              statuses,
              ['ACTIVE', 'CORRECTED', 'VOIDED'],
              [{ value: 'ALL', label: '全部状态' }],
            )}
            onChange={(status) => list.replace({ ...list.edited, status })}
          />
        </FilterFieldBox>
      </FilterBar>
      <PagedTable
        list={list}
        label="推荐关系列表"
        columns={columns}
        rowKey={(r) => r.documentId}
        rowProps={(r) => ({ 'data-owner-no': r.owner?.ownerNo ?? '' })}
        texts={{
          loading: '正在读取推荐关系…',
          failed: '推荐关系读取失败',
          empty: '暂无推荐关系',
          retry: '读取失败，点击重试',
        }}
        rowActions={(r) => (
          <div className="flex flex-col items-start gap-0.5">
            <Button
              size="sm"
              variant="secondary"
              disabled={!has(permissions, 'referral.correct') || !correctable(r)}
              onClick={() => setCorrecting(r)}
            >
              纠错关系
            </Button>
            {r.firstOrderState === 'COMMISSION_CREATED' ? (
              <span className="text-xs text-slate-500">已生成佣金的关系不可纠错</span>
            ) : null}
          </div>
        )}
        noun="条推荐关系"
      />
      {correcting ? (
        <CorrectionDialog relation={correcting} onClose={() => setCorrecting(null)} />
      ) : null}
    </FinanceFrame>
  );
}
