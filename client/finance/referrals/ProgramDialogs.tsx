import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { DateRangePicker } from '@/core/datepicker';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { localToIso } from '@/core/list';
import { formatBps, parsePercentToBps } from '@/core/money';
import { has, usePermissions } from '@/core/session';
import { Button, Select, message } from '@/core/ui';
import { fieldSurface, focusRing } from '@/core/ui/tokens';
import { readAllPages } from '../settlements/model/settlementRules';
import {
  changeProgramStatus,
  createProgram,
  fetchProviderPage,
  referralKeys,
  updateProgram,
  type ReferralProgram,
} from './api';
import { defaultSubjectType, programProblem, type ProgramForm } from './model/programRules';

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;

type ProgramSave =
  | { create: true; body: Parameters<typeof createProgram>[0] }
  | { create: false; body: Parameters<typeof updateProgram>[0] };

/** An ISO time as the picker's local YYYY-MM-DDTHH:mm. */
function toLocal(iso: string | null | undefined): string {
  if (!iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The rate as typed in percent: basis points over 100 with its decimals. */
function rateText(bps: number): string {
  return formatBps(bps, 2)
    .replace('%', '')
    .replace(/\.00$/, '')
    .replace(/(\.\d)0$/, '$1');
}

export function ProgramDialog({
  program,
  onClose,
}: {
  program: ReferralProgram | null;
  onClose: () => void;
}) {
  const permissions = usePermissions();
  const types = useDictionary('REFERRAL_SUBJECT_TYPE');
  const canReadProviders = has(permissions, 'service-provider.read');
  const creating = program === null;
  const [form, setForm] = useState<ProgramForm>(() => ({
    subjectType: creating
      ? defaultSubjectType(canReadProviders)
      : (program.subjectType as ProgramForm['subjectType']),
    subjectName: program?.subjectName ?? '',
    serviceProviderId: program?.serviceProvider?.documentId ?? null,
    rate: program ? rateText(program.rateBps) : '',
    from: toLocal(program?.effectiveFrom),
    to: toLocal(program?.effectiveTo),
  }));
  const [enabled, setEnabled] = useState(true);
  const providerChoice = creating && form.subjectType === 'SERVICE_PROVIDER' && canReadProviders;
  const providers = useQuery({
    queryKey: referralKeys.providers,
    queryFn: ({ signal }) => readAllPages((page) => fetchProviderPage(page, signal)),
    enabled: providerChoice,
    meta: { suppressGlobalError: true },
  });
  const set = (change: Partial<ProgramForm>) => setForm((current) => ({ ...current, ...change }));
  const problem = programProblem(form, {
    creating,
    canReadProviders,
    savedFrom: toLocal(program?.effectiveFrom) || null,
    savedTo: toLocal(program?.effectiveTo) || null,
  });
  const command = useCommand({
    send: (input: ProgramSave, key: string) =>
      input.create ? createProgram(input.body, key) : updateProgram(input.body, key),
    invalidates: [referralKeys.all],
    conflict: { reread: [referralKeys.all] },
    failureText: '推荐计划保存失败',
    successText: creating ? '推荐主体与代码已创建' : '推荐规则已更新，仅影响新关系',
    onSuccess: onClose,
  });
  const save = () => {
    if (problem) {
      message.error(problem);
      return;
    }
    const body = {
      subjectName: form.subjectName.trim(),
      rateBps: parsePercentToBps(form.rate) ?? 0,
      effectiveFrom: form.from ? localToIso(form.from) : null,
      effectiveTo: form.to ? localToIso(form.to) : null,
    };
    void command.submit(
      creating
        ? {
            create: true,
            body: {
              ...body,
              subjectType: form.subjectType,
              serviceProviderId:
                form.subjectType === 'SERVICE_PROVIDER' ? form.serviceProviderId : null,
              status: enabled ? 'ENABLED' : 'DISABLED',
            },
          }
        : { create: false, body: { ...body, id: program.documentId } },
    );
  };
  const providerOptions = (providers.data ?? []).map((p) => ({
    value: p.documentId,
    label: `${p.displayName} · ${p.serviceProviderNo}`,
  }));
  const typeLabel = (value: string) => types?.items.find((i) => i.value === value)?.label ?? value;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={creating ? '创建推荐主体' : '编辑推荐规则'}
      description="比例变化只影响新推荐关系；已有主体的类型和收款打手不可修改。"
      running={command.running}
      confirm={{ label: '保存', disabled: problem !== null, onConfirm: save }}
    >
      <div className="flex flex-col gap-3">
        {creating ? (
          <>
            <Select
              label="主体类型"
              options={[
                {
                  value: 'SERVICE_PROVIDER',
                  label: canReadProviders
                    ? typeLabel('SERVICE_PROVIDER')
                    : `${typeLabel('SERVICE_PROVIDER')}（无候选权限）`,
                  disabled: !canReadProviders,
                },
                { value: 'STREAMER', label: typeLabel('STREAMER') },
              ]}
              value={form.subjectType}
              onChange={(value) =>
                set({
                  subjectType: (value as ProgramForm['subjectType'] | null) ?? 'STREAMER',
                  serviceProviderId: null,
                })
              }
            />
            {!canReadProviders ? (
              <p className="text-xs text-amber-600">
                当前岗位无 service-provider.read，无法核验收款打手，已禁用平台打手主体创建。
              </p>
            ) : null}
          </>
        ) : (
          <div className="text-sm">
            主体类型：{dictionaryOptions(types, [form.subjectType])[0]?.label ?? form.subjectType}
          </div>
        )}
        <label className="flex flex-col gap-1 text-sm">
          主体名称
          <input
            className={inputClass}
            maxLength={120}
            placeholder="例如：主播昵称或打手展示名"
            value={form.subjectName}
            onChange={(event) => set({ subjectName: event.target.value })}
          />
        </label>
        {form.subjectType === 'SERVICE_PROVIDER' ? (
          creating ? (
            <div className="flex flex-col gap-1">
              <Select
                label="收款打手"
                searchable
                placeholder="选择收款打手"
                emptyText={providers.isPending ? '正在读取打手候选' : '没有可用打手'}
                disabled={!canReadProviders || providers.isError}
                options={providerOptions}
                value={form.serviceProviderId}
                onChange={(value) => {
                  const chosen = providers.data?.find((p) => p.documentId === value);
                  set({
                    serviceProviderId: value,
                    ...(chosen ? { subjectName: chosen.displayName } : {}),
                  });
                }}
              />
              {providers.isError ? (
                <Button variant="secondary" size="sm" onClick={() => void providers.refetch()}>
                  打手候选读取失败，点击重试
                </Button>
              ) : null}
            </div>
          ) : (
            <div className="text-sm">
              收款打手：
              {program.serviceProvider
                ? `${program.serviceProvider.displayName ?? '—'} · ${program.serviceProvider.serviceProviderNo ?? '—'}`
                : '未返回绑定打手'}
            </div>
          )
        ) : null}
        <label className="flex flex-col gap-1 text-sm">
          首单提成（%）
          <input
            className={inputClass}
            type="number"
            min={0}
            max={100}
            step={0.01}
            placeholder="例如：5"
            value={form.rate}
            onChange={(event) => set({ rate: event.target.value })}
          />
        </label>
        {creating ? (
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              role="switch"
              checked={enabled}
              onChange={(e) => setEnabled(e.target.checked)}
            />
            创建后启用
          </label>
        ) : null}
        <DateRangePicker
          label="生效 / 失效时间（可空）"
          withTime
          startLabel="生效时间"
          endLabel="失效时间"
          clearable
          invalid={Boolean(form.from && form.to && form.from >= form.to)}
          value={{ start: form.from, end: form.to }}
          onChange={(range) => set({ from: range.start, to: range.end })}
        />
        {problem ? <p className="text-xs text-rose-600">{problem}</p> : null}
      </div>
    </CommandDialog>
  );
}

export function ProgramStatusDialog({
  program,
  onClose,
}: {
  program: ReferralProgram;
  onClose: () => void;
}) {
  const [reason, setReason] = useState('');
  const disabling = program.status === 'ENABLED';
  const command = useCommand({
    send: changeProgramStatus,
    invalidates: [referralKeys.all],
    conflict: { reread: [referralKeys.all] },
    failureText: '状态更新失败',
    successText: '推荐码状态已更新，历史关系未删除',
    onSuccess: onClose,
  });
  const count = [...reason.trim()].length;
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={disabling ? '停用推荐码' : '启用推荐码'}
      description="状态变化只影响新关系，历史关系和佣金快照保留。"
      running={command.running}
      confirm={{
        label: '确认',
        disabled: count < 5 || count > 3000,
        destructive: disabling,
        onConfirm: () => {
          if (count < 5) {
            message.error('状态变更原因至少填写 5 个字');
            return;
          }
          void command.submit({
            id: program.documentId,
            status: disabling ? 'DISABLED' : 'ENABLED',
            reason: reason.trim(),
          });
        },
      }}
    >
      <ReasonField
        label="操作原因"
        value={reason}
        onChange={setReason}
        max={3000}
        subject="状态变更原因"
        hint={`至少 5 个字，当前 ${count} 个字。`}
      />
    </CommandDialog>
  );
}
