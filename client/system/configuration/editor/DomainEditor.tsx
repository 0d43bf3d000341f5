import { useState, type FormEvent } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useCommand } from '@/core/command';
import { usePermissions } from '@/core/session';
import { Button, message, PageLoading } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { domainSchema, type DomainSchema, type JsonValue } from '../../configuration-schema';
import { canManageDomain } from '../../configuration-permissions';
import { configurationKeys, fetchDomain, saveDomain, type DomainRecord } from '../api';
import {
  editorChanges,
  editorErrors,
  footerStatus,
  freshState,
  saveCheck,
  type EditorState,
} from '../model/editor';
import { EFFECT_TEXTS, localDateTime } from '../model/effects';
import { FieldInput } from './FieldInput';

const REASON_PLACEHOLDER = '简要说明调整原因，最多 3000 字；将写入审计记录，请勿填写敏感信息。';

/** One domain's settings: read, edit, check and save with a reason. */
export function DomainEditor({ code }: { code: string }) {
  const schema = domainSchema(code);
  const query = useQuery({
    queryKey: configurationKeys.domain(code),
    queryFn: ({ signal }) => fetchDomain(code, signal),
  });
  if (!schema) return null;
  if (query.isPending) return <PageLoading />;
  if (!query.data) {
    return (
      <div className="flex flex-1 items-center justify-center p-10">
        <Button variant="secondary" onClick={() => void query.refetch()}>
          重新加载配置
        </Button>
      </div>
    );
  }
  return <LoadedEditor schema={schema} record={query.data} />;
}

function LoadedEditor({ schema, record }: { schema: DomainSchema; record: DomainRecord }) {
  const code = schema.code;
  const permissions = usePermissions();
  const canManage = canManageDomain(permissions, code);
  const queryClient = useQueryClient();
  // Each record that arrives (a read, a save, a re-read after a conflict) resets the form.
  const [shown, setShown] = useState(record);
  const [state, setState] = useState<EditorState>(() => freshState(record.settings, 1));
  if (shown !== record) {
    setShown(record);
    setState((current) => freshState(record.settings, current.generation + 1));
  }
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set());
  const [scrolled, setScrolled] = useState(false);

  const errors = editorErrors(code, state);
  const changes = editorChanges(record.settings, state);
  const errorCount = Object.keys(errors).length;
  const changeCount = Object.keys(changes).length;
  const editPending = Object.keys(state.editErrors).length > 0;

  const command = useCommand({
    send: saveDomain,
    invalidates: [configurationKeys.history, configurationKeys.domains],
    conflict: {
      codes: ['CONFIGURATION_VERSION_CONFLICT'],
      reread: [configurationKeys.domain(code)],
    },
    failureText: '配置保存失败',
    successText: (saved) => `${saved.name}配置已更新`,
    onSuccess: (saved) => queryClient.setQueryData(configurationKeys.domain(code), saved),
  });
  const running = command.running;
  const check = saveCheck(errorCount, changeCount, state.reason);
  const canSave = canManage && check.ok && !running;

  const setValue = (key: string, value: JsonValue) =>
    setState((current) => ({ ...current, working: { ...current.working, [key]: value } }));
  const setEditError = (editKey: string, text: string | null) =>
    setState((current) => {
      const next = { ...current.editErrors };
      if (text === null) delete next[editKey];
      else next[editKey] = text;
      return { ...current, editErrors: next };
    });

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!canManage || running) return;
    if (!check.ok) {
      if (check.kind === 'info') message.info(check.text);
      else message.warning(check.text);
      return;
    }
    void command.submit({
      code,
      expectedVersion: record.version,
      reason: state.reason.trim(),
      changes,
    });
  };
  const discard = () => setState((current) => freshState(record.settings, current.generation + 1));

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <header className="border-b border-slate-100 px-5 py-3 dark:border-slate-800">
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="text-base font-semibold text-slate-900 dark:text-slate-50">
            {record.name}
          </h2>
          <span className={`text-xs ${mutedText}`}>结构 v{record.schemaVersion}</span>
          <span className={`text-xs ${mutedText}`}>数据 v{record.version}</span>
          {!canManage ? (
            <span className="rounded bg-amber-100 px-1.5 py-0.5 text-xs text-amber-800 dark:bg-amber-900/40 dark:text-amber-200">
              只读模式
            </span>
          ) : null}
        </div>
        <p className={`mt-1 text-xs ${mutedText}`}>
          {localDateTime(record.updatedAtBusiness)} · 修改人：
          {record.updatedByNameSnapshot || '系统初始化'}
        </p>
        <p className="mt-1 text-sm text-slate-600 dark:text-slate-300">{record.description}</p>
        {!scrolled ? (
          <p className="mt-1 text-xs text-slate-500 dark:text-slate-400">
            生效边界：{schema.impact}
          </p>
        ) : null}
        {!canManage ? (
          <p className="mt-1 text-xs text-amber-700 dark:text-amber-300">
            当前账号仅拥有只读查看权限
          </p>
        ) : null}
      </header>
      <div
        className="min-h-0 flex-1 overflow-auto px-5 py-3"
        data-testid="configuration-form"
        onScroll={(event) => setScrolled(event.currentTarget.scrollTop > 10)}
      >
        {schema.sections.map((section) => {
          const expanded = open.has(section.title);
          const changed = section.keys.filter((k) => k in changes).length;
          const failing = section.keys.filter((k) => k in errors).length;
          return (
            <section
              key={section.title}
              className="mb-3 rounded border border-slate-200 dark:border-slate-700"
            >
              <button
                type="button"
                aria-expanded={expanded}
                className={`flex w-full flex-wrap items-center gap-2 px-3 py-2 text-left ${focusRing}`}
                onClick={() =>
                  setOpen((current) => {
                    const next = new Set(current);
                    if (next.has(section.title)) next.delete(section.title);
                    else next.add(section.title);
                    return next;
                  })
                }
              >
                {expanded ? (
                  <ChevronDown aria-hidden className="h-4 w-4" />
                ) : (
                  <ChevronRight aria-hidden className="h-4 w-4" />
                )}
                <span className="text-sm font-medium">{section.title}</span>
                <span className={`text-xs ${mutedText}`}>{section.keys.length} 项</span>
                {changed > 0 ? (
                  <span className="text-xs text-emerald-700 dark:text-emerald-300">
                    已修改 {changed} 项
                  </span>
                ) : null}
                {failing > 0 ? (
                  <span className="text-xs text-rose-600">待修正 {failing} 项</span>
                ) : null}
                <span className={`w-full pl-6 text-xs ${mutedText}`}>{section.note}</span>
              </button>
              {expanded ? (
                <div className="divide-y divide-slate-100 border-t border-slate-100 dark:divide-slate-800 dark:border-slate-800">
                  {section.keys.map((key) => {
                    const field = schema.fields[key];
                    if (!field) return null;
                    const fixed = field.effect === 'FIXED';
                    const effect = EFFECT_TEXTS[field.effect];
                    const label = field.label || key;
                    return (
                      <div
                        key={key}
                        className="grid gap-2 px-3 py-3 md:grid-cols-[16rem_1fr]"
                        data-field={key}
                      >
                        <div className="flex flex-col gap-1">
                          <span className="text-sm font-medium">{label}</span>
                          <span className="flex flex-wrap items-center gap-1 text-xs">
                            <span className="rounded bg-slate-100 px-1 text-slate-700 dark:bg-slate-800 dark:text-slate-200">
                              {effect.label}
                            </span>
                            {!fixed && key in changes ? (
                              <span className="text-emerald-700 dark:text-emerald-300">已修改</span>
                            ) : null}
                          </span>
                          <span className={`text-xs ${mutedText}`}>{effect.description}</span>
                        </div>
                        <div className="flex flex-col gap-1">
                          <FieldInput
                            key={state.generation}
                            fieldKey={key}
                            label={label}
                            rule={field.rule}
                            value={state.working[key] ?? null}
                            loaded={record.settings[key] ?? null}
                            disabled={fixed || !canManage || running}
                            onChange={(value) => setValue(key, value)}
                            onEditError={setEditError}
                            editErrors={state.editErrors}
                          />
                          {fixed ? (
                            <p className={`text-xs ${mutedText}`}>核心业务固定约束，不可在线变更</p>
                          ) : null}
                          {errors[key] ? (
                            <p role="alert" className="text-xs text-rose-600">
                              {errors[key]}
                            </p>
                          ) : null}
                        </div>
                      </div>
                    );
                  })}
                </div>
              ) : null}
            </section>
          );
        })}
      </div>
      {changeCount > 0 || editPending ? (
        <form
          className="flex flex-wrap items-center gap-3 border-t border-slate-200 px-5 py-3 dark:border-slate-700"
          onSubmit={submit}
          aria-label="保存配置修改"
        >
          <label htmlFor={`reason-${code}`} className="text-sm font-medium">
            修改原因<span className="text-rose-600">*</span>
          </label>
          <input
            id={`reason-${code}`}
            className={`h-8 min-w-[18rem] flex-1 px-2 text-sm ${fieldSurface} ${focusRing}`}
            maxLength={3000}
            placeholder={REASON_PLACEHOLDER}
            value={state.reason}
            disabled={!canManage || running}
            onChange={(event) => {
              const reason = event.target.value;
              setState((current) => ({ ...current, reason }));
            }}
          />
          <span className={`text-xs ${errorCount > 0 ? 'text-rose-600' : mutedText}`}>
            {footerStatus(changeCount, errorCount)}
          </span>
          <Button
            type="button"
            variant="secondary"
            disabled={!canManage || running}
            onClick={discard}
          >
            放弃
          </Button>
          <Button type="submit" variant="primary" disabled={!canSave}>
            {running ? '保存中…' : '保存'}
          </Button>
        </form>
      ) : null}
    </div>
  );
}
