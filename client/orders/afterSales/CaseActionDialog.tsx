import { useId, useState, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { isApiError } from '@/core/api';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { formatMinorAmount } from '@/core/money';
import { useSession } from '@/core/session';
import { Button, CopyButton, Select, message } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { afterSaleKeys, previewRefund, sendCaseCommand, type AfterSaleCase } from './api';
import {
  ACCEPT_VISIBILITIES,
  ACTION_TITLES,
  APPROVAL_DECISIONS,
  LIABILITIES,
  NON_REFUND_RESOLUTIONS,
  POST_REFUND_ACTIONS,
  RECORD_TARGET_STATUSES,
  RECORD_TYPES,
  RECORD_VISIBILITIES,
  REFUND_RESOLUTIONS,
  actionCommand,
  caseVersion,
  changeForm,
  openActionForm,
  parseRefundAmount,
  previewBody,
  type ActionForm,
  type ActionMode,
} from './model/caseAction';
import { RefundRateEditor } from './RefundRateEditor';

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;

function Notice({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="rounded border border-sky-200 bg-sky-50 p-2 text-xs text-sky-800 dark:border-sky-800 dark:bg-sky-950 dark:text-sky-200">
      <div className="font-medium">{title}</div>
      {children}
    </div>
  );
}

function Choice({
  label,
  dictionary,
  values,
  value,
  onChange,
  disabled,
}: {
  label: string;
  dictionary: string;
  values: readonly string[];
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}) {
  const entries = useDictionary(dictionary);
  return (
    <Select
      label={label}
      options={dictionaryOptions(entries, values)}
      value={value}
      disabled={disabled}
      onChange={(next) => onChange(next ?? values[0] ?? '')}
    />
  );
}

export interface CaseActionDialogProps {
  mode: ActionMode;
  afterSale: AfterSaleCase;
  onClose: () => void;
}

/** One action on a case; mounted anew for each opening, so every field starts at its default. */
export function CaseActionDialog({ mode, afterSale: c, onClose }: CaseActionDialogProps) {
  const id = useId();
  const session = useSession();
  const queryClient = useQueryClient();
  const [form, setForm] = useState<ActionForm>(() => openActionForm(mode, c));
  const [previewing, setPreviewing] = useState(false);
  const update = (change: Partial<ActionForm>) => setForm((current) => changeForm(current, change));

  const command = useCommand({
    send: sendCaseCommand,
    // A conflict keeps the dialog and what was typed: the case's reads only go stale, so
    // reopening it reads the new version instead of sending the old one again.
    conflict: { reread: [], markStale: [afterSaleKeys.all] },
    failureText: '售后处理失败',
    successText: '售后处理已提交',
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: afterSaleKeys.all });
      onClose();
    },
  });
  const running = command.running || previewing;

  const runPreview = async () => {
    const body = previewBody(form, c);
    if (!body.ok) {
      message.warning(body.text);
      return;
    }
    setPreviewing(true);
    try {
      const preview = await previewRefund(c.documentId, body.value);
      setForm((current) => ({ ...current, preview }));
      message.success('退款预演已生成，资金事实尚未改变');
    } catch (error) {
      if (!(isApiError(error) && (error.status === 401 || error.code === 'REQUEST_ABORTED'))) {
        message.error(error instanceof Error && error.message ? error.message : '退款预演失败');
      }
    } finally {
      setPreviewing(false);
    }
  };

  const submit = () => {
    const checked = actionCommand(form, c, String(session?.user?.id ?? ''));
    if (!checked.ok) {
      message.warning(checked.text);
      return;
    }
    void command.submit(checked.value);
  };

  const username = session?.user?.username?.trim();
  const refund = mode === 'refund';
  const decision = mode === 'decide' || refund;

  return (
    <CommandDialog
      open
      onClose={onClose}
      size={refund ? 'xl' : 'lg'}
      title={ACTION_TITLES[mode]}
      description={`售后单号：${c.caseNo} • 关联订单：${c.orderNo || '—'} • v${caseVersion(c)}`}
      running={running}
      confirm={{
        label: '确定提交',
        disabled: running || (refund && !form.preview),
        onConfirm: submit,
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        {mode === 'accept' ? (
          <>
            <Notice title="受理须知">
              提交受理后，当前客服账号（{username || '您'}
              ）将被指派为该售后工单的责任客服，工单状态将自动推进为已受理。
            </Notice>
            <Choice
              label="受理备注可见范围"
              dictionary="AFTER_SALE_RECORD_VISIBILITY"
              values={ACCEPT_VISIBILITIES}
              value={form.visibility}
              onChange={(visibility) => update({ visibility })}
            />
          </>
        ) : null}

        {mode === 'record' ? (
          <>
            <div className="grid grid-cols-3 gap-2">
              <Choice
                label="记录类型"
                dictionary="AFTER_SALE_RECORD_TYPE"
                values={RECORD_TYPES}
                value={form.recordType}
                onChange={(recordType) => update({ recordType })}
              />
              <Choice
                label="可见范围"
                dictionary="AFTER_SALE_RECORD_VISIBILITY"
                values={RECORD_VISIBILITIES}
                value={form.visibility}
                onChange={(visibility) => update({ visibility })}
              />
              <Choice
                label="推进工单状态"
                dictionary="AFTER_SALE_STATUS"
                values={RECORD_TARGET_STATUSES}
                value={form.nextStatus}
                onChange={(nextStatus) => update({ nextStatus })}
              />
            </div>
            <label className="flex flex-col gap-1" htmlFor={`${id}-files`}>
              <span className={`text-xs ${mutedText}`}>
                附件文件 ID（多个请用英文逗号分隔，最多支持 9 个文件）
              </span>
              <input
                id={`${id}-files`}
                className={inputClass}
                placeholder="例如: file_01, file_02"
                value={form.attachmentIds}
                onChange={(event) => update({ attachmentIds: event.target.value })}
              />
            </label>
          </>
        ) : null}

        {decision ? (
          <div className="grid grid-cols-2 gap-2">
            <Choice
              label="处理结论"
              dictionary="AFTER_SALE_RESOLUTION"
              values={refund ? REFUND_RESOLUTIONS : NON_REFUND_RESOLUTIONS}
              value={form.resolution}
              disabled={running}
              onChange={(resolution) => update({ resolution })}
            />
            <Choice
              label="责任归属划分"
              dictionary="LIABILITY"
              values={LIABILITIES}
              value={form.liability}
              disabled={running}
              onChange={(liability) => update({ liability })}
            />
          </div>
        ) : null}

        {refund && form.resolution === 'PARTIAL_REFUND' ? (
          <section className="flex flex-col gap-2">
            <h3 className="font-medium">部分退款与打手冲正配置</h3>
            <div className="grid grid-cols-2 gap-2">
              <label className="flex flex-col gap-1" htmlFor={`${id}-amount`}>
                <span className={`text-xs ${mutedText}`}>拟退款金额（元）</span>
                <input
                  id={`${id}-amount`}
                  className={inputClass}
                  inputMode="decimal"
                  placeholder="请输入退款金额，如 50.00"
                  value={form.amount}
                  disabled={running}
                  onChange={(event) => update({ amount: event.target.value })}
                />
              </label>
              <Choice
                label="退款后后续动作"
                dictionary="ORDER_REFUND_POST_ACTION"
                values={POST_REFUND_ACTIONS}
                value={form.postAction}
                disabled={running}
                onChange={(postAction) => update({ postAction })}
              />
            </div>
            <RefundRateEditor
              orderNo={c.orderNo}
              entries={form.rates}
              onChange={(rates) => update({ rates })}
              amountMinor={parseRefundAmount(form.amount)}
              disabled={running}
            />
          </section>
        ) : null}

        {refund ? (
          form.preview ? (
            <div
              className="flex flex-col gap-1 rounded border border-emerald-200 bg-emerald-50 p-2 text-xs text-emerald-900 dark:border-emerald-800 dark:bg-emerald-950 dark:text-emerald-100"
              data-testid="refund-preview"
            >
              <div className="flex items-center gap-2 font-medium">
                退款预演计算完成（资金事实尚未改变）
                <span className="rounded bg-emerald-200 px-1.5 text-emerald-900">锁定中</span>
              </div>
              <span>订单编号：{form.preview.orderNo || c.orderNo || '—'}</span>
              <span>退款金额：{formatMinorAmount(form.preview.refundAmountMinor)}</span>
              <span>
                结算池变动：{formatMinorAmount(form.preview.settlementPoolBeforeMinor)} →{' '}
                {formatMinorAmount(form.preview.settlementPoolAfterMinor)}
              </span>
              <span className="flex items-center gap-1 break-all font-mono">
                PlanHash: {form.preview.planHash}
                <CopyButton text={form.preview.planHash} label="PlanHash" />
              </span>
              <Button
                size="sm"
                variant="secondary"
                disabled={running}
                onClick={() => void runPreview()}
              >
                重新生成退款预演
              </Button>
            </div>
          ) : (
            <div className="flex flex-col gap-1 rounded border border-amber-200 bg-amber-50 p-2 text-xs text-amber-900 dark:border-amber-800 dark:bg-amber-950 dark:text-amber-100">
              <div className="font-medium">预演前提醒</div>
              提交退款决策前必须先生成退款预演。生成预演将计算准确资金分配并生成固化
              planHash，确保持效性。
              <Button size="sm" disabled={running} onClick={() => void runPreview()}>
                生成退款预演
              </Button>
            </div>
          )
        ) : null}

        {mode === 'approve' ? (
          <>
            <Notice title="高额退款二次复核">
              请核对一审计划 Hash 是否一致。通过二审后将正式进行资金冲正或发起外部退款。
            </Notice>
            <Choice
              label="复核决定"
              dictionary="REFUND_FINANCIAL_APPROVAL_DECISION"
              values={APPROVAL_DECISIONS}
              value={form.approval}
              onChange={(approval) => update({ approval })}
            />
            <label className="flex flex-col gap-1" htmlFor={`${id}-hash`}>
              <span className={`text-xs ${mutedText}`}>一审计划 planHash</span>
              <input
                id={`${id}-hash`}
                className={`${inputClass} font-mono`}
                placeholder="与一审固化计划一致的 planHash"
                value={form.planHash}
                onChange={(event) => update({ planHash: event.target.value })}
              />
            </label>
          </>
        ) : null}

        <ReasonField
          label={
            mode === 'accept'
              ? '受理备注说明'
              : mode === 'record'
                ? '处理记录详细内容'
                : mode === 'approve'
                  ? '复核意见与原因'
                  : '售后结论及处理依据'
          }
          placeholder={
            mode === 'accept'
              ? '请输入受理相关备注信息...'
              : mode === 'record'
                ? '请输入需要追加的关键沟通或调查记录...'
                : mode === 'approve'
                  ? '请详细说明复核决定理由...'
                  : '请详细填写售后问题的判定说明、各方责任及依据...'
          }
          value={form.text}
          onChange={(text) => update({ text })}
          min={1}
          problemText={null}
          disabled={running}
        />
      </div>
    </CommandDialog>
  );
}
