import type { ReactNode } from 'react';
import { label, useDictionary } from '@/core/dictionaries';
import { Button, DialogFrame } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import type { AuditRecord } from './api';
import {
  auditFieldDifference,
  auditTime,
  businessTargetText,
  DIFFERENCE_KIND_TEXT,
  differenceValueText,
} from './model/auditDifference';

function Fact({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      <dt className={`text-xs ${mutedText}`}>{title}</dt>
      <dd className="break-all text-sm">{children}</dd>
    </div>
  );
}

/** "操作审计详情": the record's context and what changed field by field. */
export function AuditDetailDialog({
  record,
  onClose,
}: {
  record: AuditRecord;
  onClose: () => void;
}) {
  const modules = useDictionary('AUDIT_MODULE');
  const actors = useDictionary('ACTOR_TYPE');
  const moduleText = label(modules, record.module);
  const actionText = record.actionLabel || record.action;
  const difference = auditFieldDifference(record.beforeSummary, record.afterSummary);
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="操作审计详情"
      description={`${moduleText} · ${actionText}`}
      size="lg"
      footer={<Button onClick={onClose}>关闭</Button>}
    >
      <dl className="grid grid-cols-2 gap-3">
        <Fact title="操作时间">{auditTime(record.occurredAt)}</Fact>
        <Fact title="操作主体">
          {record.actorNameSnapshot} · {label(actors, record.actorType)}
        </Fact>
        <Fact title="模块 / 动作">
          {moduleText} / {actionText}
          {record.actionLabel ? ` (${record.action})` : ''}
        </Fact>
        <Fact title="业务目标">
          {businessTargetText(record)} ({record.targetTypeLabel || record.targetType})
        </Fact>
        <Fact title="审计编号">{record.auditNo}</Fact>
        <Fact title="请求 ID">{record.requestId || '—'}</Fact>
        <div className="col-span-2">
          <Fact title="变更原因">{record.reason || '未记录变更原因'}</Fact>
        </div>
      </dl>
      <section className="mt-4 flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-medium">字段差异</h3>
          <span className={`text-xs ${mutedText}`}>共 {difference.length} 项变化</span>
        </div>
        {difference.length === 0 ? (
          <p className={`text-sm ${mutedText}`}>该记录没有可展示的字段变化</p>
        ) : (
          <table className="w-full text-left text-sm" aria-label="字段差异">
            <thead className={`text-xs ${mutedText}`}>
              <tr>
                <th className="px-2 py-1">字段路径</th>
                <th className="px-2 py-1">类型</th>
                <th className="px-2 py-1">操作前</th>
                <th className="px-2 py-1">操作后</th>
              </tr>
            </thead>
            <tbody>
              {difference.map((entry) => (
                <tr
                  key={entry.path}
                  className="border-t border-slate-100 align-top dark:border-slate-800"
                >
                  <td className="px-2 py-1 font-mono text-xs">{entry.path}</td>
                  <td className="px-2 py-1">{DIFFERENCE_KIND_TEXT[entry.kind]}</td>
                  <td className="whitespace-pre-wrap px-2 py-1 font-mono text-xs">
                    {differenceValueText(entry.before)}
                  </td>
                  <td className="whitespace-pre-wrap px-2 py-1 font-mono text-xs">
                    {differenceValueText(entry.after)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </DialogFrame>
  );
}
