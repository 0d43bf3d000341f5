import { useState } from 'react';
import { CommandDialog, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { paymentKeys, setPaymentPassword } from '../api';
import { LabeledInput } from '../components/PaymentFrame';
import { passwordSettingProblem } from '../model/transferRules';
import { PasswordInput } from './PasswordInput';

/** Sets or resets the signed-in admin's own payment password. */
export function PaymentPasswordDialog({ reset, onClose }: { reset: boolean; onClose: () => void }) {
  const [login, setLogin] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const clear = () => {
    setLogin('');
    setPassword('');
    setConfirmation('');
  };
  const close = () => {
    clear();
    onClose();
  };
  const command = useCommand({
    send: setPaymentPassword,
    invalidates: [paymentKeys.all],
    failureText: '支付密码更新失败',
    successText: reset ? '支付密码已重置' : '支付密码已设置',
    onSuccess: close,
  });
  const submit = async () => {
    const problem = passwordSettingProblem(login, password, confirmation);
    if (problem) {
      message.error(problem);
      return;
    }
    const body = {
      currentAdminPassword: login,
      paymentPassword: password,
      paymentPasswordConfirmation: confirmation,
    };
    // Every attempt clears the password fields, whatever its outcome.
    clear();
    await command.submit(body);
  };
  return (
    <CommandDialog
      open
      onClose={close}
      title={reset ? '重置支付密码' : '设置支付密码'}
      description="支付密码独立于登录密码。提交前需使用当前管理员登录密码确认本人身份。"
      running={command.running}
      confirm={{ label: `确认${reset ? '重置' : '设置'}`, onConfirm: () => void submit() }}
    >
      <div className="flex flex-col gap-3">
        <LabeledInput
          id="payment-password-login"
          label="当前管理员登录密码"
          type="password"
          autoComplete="current-password"
          value={login}
          onChange={setLogin}
        />
        <PasswordInput
          id="payment-password-new"
          label="新支付密码"
          placeholder="6 位数字"
          value={password}
          onChange={setPassword}
        />
        <PasswordInput
          id="payment-password-confirm"
          label="确认支付密码"
          placeholder="再次输入 6 位数字"
          value={confirmation}
          onChange={setConfirmation}
        />
      </div>
    </CommandDialog>
  );
}
