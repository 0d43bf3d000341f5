import { useId, useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { CommandDialog, REASON_MAX, useCommand } from '@/core/command';
import { Button, DialogFrame, copyText, message } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { formatDateTime } from '@/core/time';
import { Required } from '../components/ScreenHeader';
import {
  accountKeys,
  fetchRoles,
  inviteAdmin,
  reissueInvitation,
  replaceAdminRoles,
  resetAdminPassword,
  revokeInvitation,
  roleKeys,
  setAdminActive,
  updateAdminProfile,
} from './api';
import { RoleChooser } from './RoleChooser';
import { accountCommandWarning, type AccountAction, type AccountForm } from './model/accountRules';
import type { AdminAccount, AdminInvitationIssue } from './model/types';

/** The token shown once: held only while its dialog is open. */
export type IssuedToken = Pick<
  AdminInvitationIssue,
  'registrationToken' | 'invitationExpiresAt'
> & {
  email: string;
};

function Field({
  label,
  required,
  children,
}: {
  label: string;
  required?: boolean;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-xs">
        {required ? <Required>{label}</Required> : label}
      </label>
      {children(id)}
    </div>
  );
}

const inputClass = `h-8 px-2 text-sm ${fieldSurface} ${focusRing}`;

function TextInput(props: {
  id: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  type?: string;
  maxLength?: number;
}) {
  return (
    <input
      id={props.id}
      type={props.type ?? 'text'}
      className={inputClass}
      placeholder={props.placeholder}
      maxLength={props.maxLength}
      autoComplete={props.type === 'password' ? 'new-password' : 'off'}
      value={props.value}
      onChange={(event) => props.onChange(event.target.value)}
    />
  );
}

function ReasonInput({
  value,
  onChange,
  placeholder,
}: {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
}) {
  return (
    <Field label="操作原因" required>
      {(id) => (
        <textarea
          id={id}
          className={`min-h-16 p-2 text-sm ${fieldSurface} ${focusRing}`}
          maxLength={REASON_MAX}
          placeholder={placeholder}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
      )}
    </Field>
  );
}

const nullIfEmpty = (text: string) => (text.trim() === '' ? null : text.trim());

/** Runs the "确认" checks; a failing one is a warning and nothing is sent. */
function checked(
  action: AccountAction | 'invite',
  form: AccountForm,
  account: AdminAccount | null,
): boolean {
  const warning = accountCommandWarning(action, form, account);
  if (warning) message.warning(warning);
  return warning === null;
}

function useRoleChoices() {
  return useQuery({ queryKey: roleKeys.list, queryFn: ({ signal }) => fetchRoles(signal) });
}

export function InviteDialog({
  onClose,
  onIssued,
}: {
  onClose: () => void;
  onIssued: (token: IssuedToken) => void;
}) {
  const roles = useRoleChoices();
  const [firstname, setFirstname] = useState('');
  const [lastname, setLastname] = useState('');
  const [email, setEmail] = useState('');
  const [reason, setReason] = useState('');
  const [roleIds, setRoleIds] = useState<string[]>([]);
  const command = useCommand({
    // The token goes straight to its dialog; the command keeps only the account.
    send: async (input: Parameters<typeof inviteAdmin>[0]) => {
      const issue = await inviteAdmin(input);
      onIssued({
        registrationToken: issue.registrationToken,
        invitationExpiresAt: issue.invitationExpiresAt,
        email: issue.account.email,
      });
      return issue.account.email;
    },
    invalidates: [accountKeys.all, roleKeys.list],
    failureText: '创建管理员邀请失败',
    successText: '管理员邀请已创建，请复制令牌并安全交付',
  });
  const submit = () => {
    if (!checked('invite', { reason, firstname, email, roleIds }, null)) return;
    void command.submit({
      email: email.trim(),
      firstname: firstname.trim(),
      lastname: nullIfEmpty(lastname),
      roleIds,
      reason: reason.trim(),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title="创建管理员邀请"
      description="配置受邀请人的基本资料与初始岗位，提交后将生成一次性激活邀请令牌。"
      running={command.running}
      cancelLabel="关闭"
      confirm={{ label: '确认', onConfirm: submit, disabled: !roles.data }}
    >
      <div className="flex flex-col gap-4">
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">基本信息</h3>
          <Field label="姓名" required>
            {(id) => <TextInput id={id} value={firstname} onChange={setFirstname} maxLength={50} />}
          </Field>
          <Field label="补充名称（可选）">
            {(id) => (
              <TextInput
                id={id}
                value={lastname}
                onChange={setLastname}
                placeholder="部门/业务标识"
                maxLength={50}
              />
            )}
          </Field>
          <Field label="登录邮箱" required>
            {(id) => <TextInput id={id} value={email} onChange={setEmail} />}
          </Field>
        </section>
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">审计说明</h3>
          <ReasonInput
            value={reason}
            onChange={setReason}
            placeholder="至少 5 个字，说明本次邀请的业务背景或申请人"
          />
        </section>
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">
            初始岗位分配<span className={`ml-1 font-normal ${mutedText}`}>（支持多选）</span>
          </h3>
          {roles.data ? (
            <RoleChooser roles={roles.data} chosen={roleIds} onChange={setRoleIds} />
          ) : (
            <p className={`text-sm ${mutedText}`}>正在读取岗位…</p>
          )}
        </section>
      </div>
    </CommandDialog>
  );
}

export function EditProfileDialog({
  account,
  onClose,
}: {
  account: AdminAccount;
  onClose: () => void;
}) {
  const [firstname, setFirstname] = useState(account.firstname ?? '');
  const [lastname, setLastname] = useState(account.lastname ?? '');
  const [email, setEmail] = useState(account.email);
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: updateAdminProfile,
    invalidates: [accountKeys.all],
    failureText: '更新管理员账号失败',
    successText: '管理员账号已更新',
    onSuccess: onClose,
  });
  const submit = () => {
    if (!checked('edit', { reason, firstname, email }, account)) return;
    void command.submit({
      id: String(account.id),
      email: email.trim(),
      firstname: firstname.trim(),
      lastname: nullIfEmpty(lastname),
      expectedUpdatedAt: account.updatedAt ?? '',
      reason: reason.trim(),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="编辑管理员资料"
      description={`修改 ${account.email} 的基础资料。`}
      running={command.running}
      cancelLabel="关闭"
      confirm={{ label: '确认', onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        <Field label="姓名" required>
          {(id) => <TextInput id={id} value={firstname} onChange={setFirstname} maxLength={50} />}
        </Field>
        <Field label="补充名称（可选）">
          {(id) => (
            <TextInput
              id={id}
              value={lastname}
              onChange={setLastname}
              placeholder="部门/业务标识"
              maxLength={50}
            />
          )}
        </Field>
        <Field label="登录邮箱" required>
          {(id) => <TextInput id={id} value={email} onChange={setEmail} />}
        </Field>
        <ReasonInput value={reason} onChange={setReason} placeholder="至少 5 个字，写入操作审计" />
      </div>
    </CommandDialog>
  );
}

export function AssignRolesDialog({
  account,
  onClose,
}: {
  account: AdminAccount;
  onClose: () => void;
}) {
  const roles = useRoleChoices();
  const [roleIds, setRoleIds] = useState<string[]>(() => account.roles.map((r) => String(r.id)));
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: replaceAdminRoles,
    invalidates: [accountKeys.all, roleKeys.all],
    failureText: '更新管理员岗位失败',
    successText: '管理员岗位已更新',
    onSuccess: onClose,
  });
  const submit = () => {
    if (!checked('roles', { reason, roleIds }, account)) return;
    void command.submit({
      id: String(account.id),
      roleIds,
      expectedUpdatedAt: account.updatedAt ?? '',
      reason: reason.trim(),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title="分配管理员岗位"
      description={`为 ${account.email} 分配系统岗位，最终权限为所选岗位权限的去重并集。`}
      running={command.running}
      cancelLabel="关闭"
      confirm={{ label: '确认', onConfirm: submit, disabled: !roles.data }}
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm">
          目标账号: {account.email}
          <span className={`ml-2 text-xs ${mutedText}`}>已选择 {roleIds.length} 个岗位</span>
        </p>
        <h3 className="text-sm font-semibold">系统岗位</h3>
        {roles.data ? (
          <RoleChooser roles={roles.data} chosen={roleIds} onChange={setRoleIds} />
        ) : (
          <p className={`text-sm ${mutedText}`}>正在读取岗位…</p>
        )}
        <ReasonInput value={reason} onChange={setReason} />
      </div>
    </CommandDialog>
  );
}

export function PasswordDialog({
  account,
  onClose,
}: {
  account: AdminAccount;
  onClose: () => void;
}) {
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: resetAdminPassword,
    invalidates: [accountKeys.all],
    failureText: '重置管理员密码失败',
    successText: '密码已重置，目标账号的已有会话已撤销',
    onSuccess: onClose,
  });
  const submit = () => {
    if (!checked('password', { reason, password, confirmPassword }, account)) return;
    void command.submit({
      id: String(account.id),
      password,
      expectedUpdatedAt: account.updatedAt ?? '',
      reason: reason.trim(),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="重置管理员密码"
      description="保存后目标账号的已有会话会被撤销。"
      running={command.running}
      cancelLabel="关闭"
      confirm={{ label: '确认', onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        <Field label="新密码" required>
          {(id) => <TextInput id={id} type="password" value={password} onChange={setPassword} />}
        </Field>
        <Field label="确认新密码" required>
          {(id) => (
            <TextInput
              id={id}
              type="password"
              value={confirmPassword}
              onChange={setConfirmPassword}
            />
          )}
        </Field>
        <ReasonInput value={reason} onChange={setReason} />
      </div>
    </CommandDialog>
  );
}

type ReasonAction = 'reissue' | 'revoke' | 'disable' | 'enable';

const REASON_DIALOGS: Record<
  ReasonAction,
  { title: string; description: string; success: string; failure: string }
> = {
  reissue: {
    title: '重新签发邀请',
    description: '旧令牌将立即失效，新令牌仍按当前配置的有效期计算。',
    success: '新的邀请令牌已签发，旧令牌已失效',
    failure: '重新签发邀请失败',
  },
  revoke: {
    title: '撤销邀请',
    description: '撤销后已复制的令牌将无法继续注册。',
    success: '管理员邀请已撤销',
    failure: '撤销管理员邀请失败',
  },
  disable: {
    title: '停用管理员账号',
    description: '停用会撤销目标账号已有会话；重新启用不会修改其岗位。',
    success: '管理员账号已更新',
    failure: '更新管理员账号失败',
  },
  enable: {
    title: '启用管理员账号',
    description: '停用会撤销目标账号已有会话；重新启用不会修改其岗位。',
    success: '管理员账号已更新',
    failure: '更新管理员账号失败',
  },
};

async function sendReasonAction(
  input: { action: ReasonAction; id: string; expectedUpdatedAt: string; reason: string },
  onIssued: (token: IssuedToken) => void,
): Promise<void> {
  const { action, ...target } = input;
  if (action === 'reissue') {
    const issue = await reissueInvitation(target);
    onIssued({
      registrationToken: issue.registrationToken,
      invitationExpiresAt: issue.invitationExpiresAt,
      email: issue.account.email,
    });
  } else if (action === 'revoke') {
    await revokeInvitation(target);
  } else {
    await setAdminActive({ ...target, isActive: action === 'enable' });
  }
}

export function ReasonActionDialog({
  action,
  account,
  onClose,
  onIssued,
}: {
  action: ReasonAction;
  account: AdminAccount;
  onClose: () => void;
  onIssued: (token: IssuedToken) => void;
}) {
  const texts = REASON_DIALOGS[action];
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: (input: Parameters<typeof sendReasonAction>[0]) => sendReasonAction(input, onIssued),
    invalidates: [accountKeys.all],
    failureText: texts.failure,
    successText: texts.success,
    onSuccess: action === 'reissue' ? undefined : onClose,
  });
  const submit = () => {
    if (!checked(action, { reason }, account)) return;
    void command.submit({
      action,
      id: String(account.id),
      expectedUpdatedAt: account.updatedAt ?? '',
      reason: reason.trim(),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={texts.title}
      description={texts.description}
      running={command.running}
      cancelLabel="关闭"
      confirm={{ label: '确认', onConfirm: submit }}
    >
      <ReasonInput value={reason} onChange={setReason} />
    </CommandDialog>
  );
}

export function TokenDialog({ token, onClose }: { token: IssuedToken; onClose: () => void }) {
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="邀请令牌已生成"
      description="令牌只在本次结果中展示，请立即复制并私下交付。"
      footer={
        <>
          <Button onClick={onClose}>关闭</Button>
          <Button
            variant="primary"
            onClick={() =>
              void copyText(token.registrationToken, '邀请令牌', {
                failure: '复制失败，请手动选择令牌',
              })
            }
          >
            复制令牌
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className="rounded border border-amber-300 bg-amber-50 p-2 text-amber-800 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-200">
          邀请令牌相当于一次性注册凭证，请勿写入工单、聊天群或公开日志。
        </p>
        <Field label="邀请令牌">
          {(id) => (
            <textarea
              id={id}
              readOnly
              className={`min-h-16 p-2 font-mono text-xs ${fieldSurface} ${focusRing}`}
              value={token.registrationToken}
              onFocus={(event) => event.target.select()}
            />
          )}
        </Field>
        <p>{token.email}</p>
        <p className={mutedText}>有效至 {formatDateTime(token.invitationExpiresAt)}</p>
      </div>
    </DialogFrame>
  );
}
