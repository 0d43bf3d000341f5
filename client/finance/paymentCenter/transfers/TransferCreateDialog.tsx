import { useState } from 'react';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { options, useDictionary } from '@/core/dictionaries';
import { Select, message } from '@/core/ui';
import { createTransfer, paymentKeys, useProviderChoices } from '../api';
import { LabeledInput } from '../components/PaymentFrame';
import {
  DESTINATION_TYPES,
  EMPTY_TRANSFER,
  keepsTransferKey,
  transferBody,
  transferCreatedText,
  transferFingerprint,
  transferProblem,
  type TransferForm,
} from '../model/transferRules';
import { PasswordInput } from './PasswordInput';

/** A new transfer from a provider's available balance to another provider or the platform. */
export function TransferCreateDialog({ onClose }: { onClose: () => void }) {
  const destinations = useDictionary('FUND_TRANSFER_DESTINATION_TYPE');
  const providers = useProviderChoices(true);
  const [form, setForm] = useState<TransferForm>(EMPTY_TRANSFER);
  const set = (change: Partial<TransferForm>) => setForm((current) => ({ ...current, ...change }));
  const command = useCommand({
    send: createTransfer,
    invalidates: [paymentKeys.all],
    fingerprint: transferFingerprint,
    keepKeyAfter: keepsTransferKey,
    failureText: '资金划转失败',
    successText: (reply) => transferCreatedText(reply),
    onSuccess: () => close(),
  });
  // Closing forgets the kept key and every field.
  const close = () => {
    command.forgetKey();
    setForm(EMPTY_TRANSFER);
    onClose();
  };
  const submit = async () => {
    const problem = transferProblem(form);
    if (problem) {
      message.error(problem);
      return;
    }
    const body = transferBody(form);
    set({ password: '' });
    await command.submit(body);
  };

  const choices = (providers.data ?? []).map((p) => ({
    value: p.documentId,
    label: `${p.displayName} · ${p.serviceProviderNo}`,
  }));
  const unavailable = providers.isPending || providers.isError;
  const placeholder = providers.isError ? '打手列表读取失败' : '搜索并选择打手';

  return (
    <CommandDialog
      open
      onClose={close}
      title="新建资金划转"
      description="从打手可用余额划转至另一名打手或平台；达到当前阈值的申请会先冻结资金并进入独立复核。"
      size="lg"
      running={command.running}
      confirm={{ label: '确认划转', disabled: unavailable, onConfirm: () => void submit() }}
    >
      <div className="flex flex-col gap-3">
        <Select
          label="划出打手"
          searchable
          placeholder={placeholder}
          options={choices}
          value={form.sourceId || null}
          onChange={(value) => set({ sourceId: value ?? '' })}
        />
        <Select
          label="收款方类型"
          options={options(destinations, DESTINATION_TYPES)}
          value={form.destinationType}
          onChange={(value) =>
            value === 'PLATFORM'
              ? set({ destinationType: 'PLATFORM', destinationId: '' })
              : set({ destinationType: 'SERVICE_PROVIDER' })
          }
        />
        {form.destinationType === 'SERVICE_PROVIDER' ? (
          <Select
            label="收款打手"
            searchable
            placeholder={placeholder}
            options={choices.map((c) => ({ ...c, disabled: c.value === form.sourceId }))}
            value={form.destinationId || null}
            onChange={(value) => set({ destinationId: value ?? '' })}
          />
        ) : null}
        <LabeledInput
          id="transfer-amount"
          label="划转金额（元）"
          inputMode="decimal"
          placeholder="例如 1000.00"
          value={form.amount}
          onChange={(amount) => set({ amount })}
        />
        <ReasonField
          label="划转原因"
          placeholder="必填 5-200 个字符，打手资金流水将展示该原因"
          min={5}
          max={200}
          value={form.reason}
          onChange={(reason) => set({ reason })}
          problemText={null}
        />
        <PasswordInput
          id="transfer-password"
          label="支付密码"
          placeholder="输入当前管理员的 6 位支付密码"
          value={form.password}
          onChange={(password) => set({ password })}
        />
      </div>
    </CommandDialog>
  );
}
