import { useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { CommandDialog, ReasonField, reasonProblem, useCommand } from '@/core/command';
import { mutedText } from '@/core/ui/tokens';
import { changePolicy, encryptionPolicyKeys } from './api';
import type { EncryptionPolicy } from './model/policies';

const CONFLICT = 'API_ENCRYPTION_POLICY_VERSION_CONFLICT';

/** The confirmation a flipped switch opens: the one policy, its effect and the reason. */
export function PolicyChangeDialog({
  policy,
  onClose,
}: {
  policy: EncryptionPolicy;
  onClose: () => void;
}) {
  const queryClient = useQueryClient();
  const [reason, setReason] = useState('');
  const enabling = !policy.encryptionRequired;
  const command = useCommand({
    send: changePolicy,
    conflict: {
      codes: [CONFLICT],
      statuses: [],
      reread: [encryptionPolicyKeys.all],
      text: '策略版本已变化，已重新加载最新数据',
      tone: 'warning',
      onConflict: onClose,
    },
    failureText: '接口加密策略更新失败',
    successText: (updated) => `${updated.summary}的接口加密策略已更新`,
    onSuccess: (updated) => {
      queryClient.setQueryData<EncryptionPolicy[]>(encryptionPolicyKeys.all, (current) =>
        current?.map((p) => (p.operationId === updated.operationId ? updated : p)),
      );
      onClose();
    },
  });
  const problem = reasonProblem(reason);
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={enabling ? '启用接口报文加密' : '关闭接口报文加密要求'}
      running={command.running}
      confirm={{
        label: '确认保存',
        destructive: !enabling,
        disabled: problem !== null,
        onConfirm: () =>
          void command.submit({
            operationId: policy.operationId,
            encryptionRequired: enabling,
            expectedVersion: policy.version,
            reason: reason.trim(),
          }),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <p>本次仅修改 {policy.summary}，不会批量影响同模块的其他接口。</p>
        <div className="rounded border border-amber-200 bg-amber-50 p-3 dark:border-amber-800 dark:bg-amber-950">
          <div className="font-medium">生效影响</div>
          <p className={mutedText}>
            {enabling
              ? '保存后，该 operationId 的后续请求必须按 RSA-OAEP-256 + AES-GCM 协议封装；不支持加密协议的旧客户端会收到升级提示。'
              : '保存后，客户端可直接发送 HTTPS JSON 请求；TLS 传输保护仍然存在，但不再要求应用层请求体加密。'}
          </p>
        </div>
        <div className="flex items-center gap-2 font-mono text-xs">
          <span className="rounded bg-slate-100 px-1.5 py-0.5 dark:bg-slate-800">
            {policy.method}
          </span>
          <span className="break-all">{policy.path}</span>
        </div>
        <ReasonField
          label="修改原因"
          value={reason}
          onChange={setReason}
          placeholder="至少 5 个字，说明业务背景、客户端兼容情况或风险评估"
          problemText={problem === 'short' ? '修改原因至少 5 个字' : null}
          hint="原因会写入策略审计记录"
          disabled={command.running}
          autoFocus
        />
      </div>
    </CommandDialog>
  );
}
