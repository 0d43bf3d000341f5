import { useState } from 'react';
import { Download } from 'lucide-react';
import { saveBlob } from '@/core/download/saveBlob';
import { label, useDictionary } from '@/core/dictionaries';
import {
  FilterBar,
  PagedTable,
  sameQuery,
  usePagedList,
  type Column,
  type FilterField,
} from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { Button, CopyButton, message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { ConfigurationFrame } from '../configuration/ConfigurationFrame';
import { auditKeys, exportAuditLogs, fetchAuditLogs, type AuditRecord } from './api';
import { AuditDetailDialog } from './AuditDetailDialog';
import {
  auditExportFileName,
  auditTime,
  businessTargetCopyable,
  businessTargetText,
} from './model/auditDifference';
import { applyAuditFilter, DEFAULT_AUDIT_FILTER, type AuditFilter } from './model/auditFilter';

const FIELDS: readonly FilterField<AuditFilter>[] = [
  { kind: 'text', key: 'actor', label: '操作人', placeholder: '姓名或账号' },
  { kind: 'text', key: 'module', label: '所属模块', placeholder: '例如 CONFIGURATION' },
  {
    kind: 'text',
    key: 'targetBusinessNo',
    label: '业务编号',
    placeholder: '订单编号 / 配置域等业务编号',
  },
  {
    kind: 'dateRange',
    from: 'from',
    to: 'to',
    label: '操作时间',
    startLabel: '开始时间',
    endLabel: '结束时间',
    withTime: true,
  },
];

const ACTOR_STYLE: Record<string, string> = {
  ADMIN: 'bg-sky-100 text-sky-700 dark:bg-sky-950 dark:text-sky-300',
  OWNER: 'bg-amber-100 text-amber-700 dark:bg-amber-950 dark:text-amber-300',
  SERVICE_PROVIDER: 'bg-violet-100 text-violet-700 dark:bg-violet-950 dark:text-violet-300',
  SYSTEM: 'bg-slate-200 text-slate-700 dark:bg-slate-800 dark:text-slate-300',
  INTEGRATION: 'bg-emerald-100 text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300',
};

/** "操作审计": the server's audit records, their differences and the export. */
export default function AuditLogScreen() {
  const permissions = usePermissions();
  const modules = useDictionary('AUDIT_MODULE');
  const actors = useDictionary('ACTOR_TYPE');
  const [opened, setOpened] = useState<AuditRecord | null>(null);
  const [exporting, setExporting] = useState(false);
  const list = usePagedList({
    key: auditKeys.list,
    fetch: fetchAuditLogs,
    defaults: DEFAULT_AUDIT_FILTER,
    toQuery: applyAuditFilter,
    enabled: has(permissions, 'audit.read'),
  });
  // "重置" on a clear filter still reads again.
  const filterState = {
    ...list,
    reset: () => {
      const clear = sameQuery(list.applied, applyAuditFilter(DEFAULT_AUDIT_FILTER));
      list.reset();
      if (clear) list.refresh();
    },
  };

  const runExport = async () => {
    setExporting(true);
    try {
      saveBlob(await exportAuditLogs(list.applied), auditExportFileName(new Date()));
      message.success('操作审计 Excel 已导出');
    } catch (error) {
      message.error(error instanceof Error && error.message ? error.message : '导出操作审计失败');
    } finally {
      setExporting(false);
    }
  };

  const columns: readonly Column<AuditRecord>[] = [
    {
      id: 'time',
      header: '操作时间 / 审计编号',
      cell: (r) => (
        <div className="flex flex-col">
          <span className="tabular-nums">{auditTime(r.occurredAt)}</span>
          <span className={`flex items-center gap-1 font-mono text-xs ${mutedText}`}>
            {r.auditNo}
            <CopyButton text={r.auditNo} label="审计编号" />
          </span>
        </div>
      ),
    },
    {
      id: 'actor',
      header: '操作主体',
      cell: (r) => (
        <div className="flex items-center gap-2">
          <span
            aria-hidden
            className={`flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-xs font-medium ${ACTOR_STYLE[r.actorType] ?? ACTOR_STYLE.SYSTEM}`}
          >
            {[...r.actorNameSnapshot][0] ?? '客'}
          </span>
          <div className="flex flex-col">
            <span>{r.actorNameSnapshot}</span>
            <span className={`text-xs ${mutedText}`}>{label(actors, r.actorType)}</span>
          </div>
        </div>
      ),
    },
    { id: 'module', header: '所属模块', cell: (r) => label(modules, r.module) },
    {
      id: 'target',
      header: '业务目标',
      cell: (r) => {
        const text = businessTargetText(r);
        return (
          <div className="flex flex-col">
            <span className="flex items-center gap-1 break-all">
              {text}
              {businessTargetCopyable(r) && text ? (
                <CopyButton text={text} label="业务目标编号" />
              ) : null}
            </span>
            <span className={`text-xs ${mutedText}`}>{r.targetTypeLabel || r.targetType}</span>
          </div>
        );
      },
    },
    {
      id: 'reason',
      header: '变更原因',
      cell: (r) =>
        r.reason ? (
          <span className="line-clamp-2 break-all">{r.reason}</span>
        ) : (
          <span className={mutedText}>未记录变更原因</span>
        ),
    },
  ];

  return (
    <ConfigurationFrame
      title="操作审计"
      text="串联配置、安全、权限和字典等管理操作，查看脱敏前后摘要并按当前条件导出。"
      aside={
        <Button
          disabled={!has(permissions, 'audit.export') || exporting}
          onClick={() => void runExport()}
        >
          <Download aria-hidden className="h-4 w-4" />
          导出 Excel
        </Button>
      }
      refresh={{ label: '刷新', busy: list.busy, onRefresh: list.refresh }}
    >
      <div className="rounded border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900">
        <FilterBar
          list={filterState}
          fields={FIELDS}
          idPrefix="audit-logs"
          onInvalidRange={() => message.warning('开始时间不能晚于结束时间')}
        />
        <PagedTable
          list={list}
          label="操作审计"
          columns={columns}
          rowKey={(r) => r.auditNo}
          rowProps={(r) => ({ 'data-audit-no': r.auditNo })}
          texts={{
            loading: '正在读取操作审计…',
            failed: '无法读取操作审计',
            empty: '当前筛选条件下暂无操作审计',
          }}
          actionsHeader="详情"
          rowActions={(r) => (
            <Button size="sm" variant="ghost" onClick={() => setOpened(r)}>
              查看差异
            </Button>
          )}
          onRowOpen={setOpened}
          noun="条记录"
        />
      </div>
      {opened ? <AuditDetailDialog record={opened} onClose={() => setOpened(null)} /> : null}
    </ConfigurationFrame>
  );
}
