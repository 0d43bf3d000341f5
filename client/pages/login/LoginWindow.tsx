import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { ChevronDown, Eye, EyeOff, Loader2 } from 'lucide-react';
import {
  useEffect,
  useState,
  useSyncExternalStore,
  type FormEvent,
  type InputHTMLAttributes,
  type ReactNode,
} from 'react';
import { getHost } from '@/core/host';
import { ConfirmDialog } from '@/core/shell/ConfirmDialog';
import { message } from '@/core/ui/message';
import { UpdateControl } from '@/core/update';
import { Bubbles, HeroScene } from './HeroScene';
import type { LoginController, LoginState } from './loginController';

const inputClass =
  'h-10 w-full rounded-ui border border-slate-300 bg-white px-3 text-sm text-slate-900 outline-none placeholder:text-slate-400 focus:border-primary focus:ring-2 focus:ring-primary/25 disabled:opacity-60 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100';

function Field({
  label,
  trailing,
  ...input
}: InputHTMLAttributes<HTMLInputElement> & { label: string; trailing?: ReactNode }) {
  return (
    <label className="relative block">
      <span className="sr-only">{label}</span>
      {/* Room for the buttons inside the field, so long text never runs under them. */}
      <input
        aria-label={label}
        placeholder={label}
        className={trailing ? `${inputClass} pr-10` : inputClass}
        {...input}
      />
      {trailing && <span className="absolute inset-y-0 right-1 flex items-center">{trailing}</span>}
    </label>
  );
}

function SecretToggle({
  shown,
  onToggle,
  show,
  hide,
  disabled,
}: {
  shown: boolean;
  onToggle(): void;
  show: string;
  hide: string;
  disabled: boolean;
}) {
  return (
    <button
      type="button"
      aria-label={shown ? hide : show}
      title={shown ? hide : show}
      disabled={disabled}
      onClick={onToggle}
      className="inline-flex h-8 w-8 items-center justify-center rounded-ui text-slate-500 hover:text-slate-800 dark:hover:text-slate-200"
    >
      {shown ? <EyeOff className="h-4 w-4" /> : <Eye className="h-4 w-4" />}
    </button>
  );
}

function Submit({
  busy,
  label,
  busyLabel,
  disabled,
}: {
  busy: boolean;
  label: string;
  busyLabel: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="submit"
      disabled={busy || disabled}
      className="inline-flex h-10 w-full items-center justify-center gap-2 rounded-ui bg-primary text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-60"
    >
      {busy && <Loader2 className="h-4 w-4 animate-spin" aria-hidden />}
      {busy ? busyLabel : label}
    </button>
  );
}

function LinkButton({
  children,
  onClick,
  disabled,
}: {
  children: ReactNode;
  onClick(): void;
  disabled: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="text-primary hover:underline disabled:opacity-50"
    >
      {children}
    </button>
  );
}

function formatInvitationExpiry(value: unknown): string {
  const time = typeof value === 'string' || typeof value === 'number' ? new Date(value) : null;
  if (!time || Number.isNaN(time.getTime())) return '未知时间';
  return new Intl.DateTimeFormat('zh-CN', {
    month: 'numeric',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    hour12: false,
  }).format(time);
}

function AccountPicker({ state, controller }: { state: LoginState; controller: LoginController }) {
  if (state.remembered.length <= 1) return null;
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        aria-label="选择已保存的账号"
        title="选择已保存的账号"
        disabled={state.busy}
        className="inline-flex h-8 w-8 items-center justify-center rounded-ui text-slate-500 hover:text-slate-800 dark:hover:text-slate-200"
      >
        <ChevronDown className="h-4 w-4" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          className="z-[70] max-h-[220px] min-w-[220px] overflow-y-auto rounded-ui border border-slate-200 bg-white p-1 shadow-lg dark:border-slate-700 dark:bg-slate-900"
        >
          {state.remembered.map((entry) => (
            <DropdownMenu.Item
              key={entry.account}
              onSelect={() => void controller.pickAccount(entry)}
              className="flex cursor-pointer items-center justify-between gap-3 rounded px-2 py-1.5 text-sm text-slate-800 outline-none data-[highlighted]:bg-slate-100 dark:text-slate-100 dark:data-[highlighted]:bg-slate-800"
            >
              <span className="truncate">{entry.account}</span>
              {entry.expired && (
                <span className="shrink-0 rounded bg-amber-100 px-1.5 text-xs text-amber-700 dark:bg-amber-900/50 dark:text-amber-300">
                  已过期
                </span>
              )}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

/**
 * A form of this window. The engine's own checks are off: it would block a submission without
 * a word (no bubble is shown here), while the window's rules and the server answer in text.
 */
function FormFrame({
  children,
  ...form
}: {
  children: ReactNode;
  onSubmit(event: FormEvent): void;
  className: string;
  'aria-label': string;
}) {
  return (
    <form noValidate {...form}>
      {children}
    </form>
  );
}

function Heading({ title, subtitle }: { title: string; subtitle: ReactNode }) {
  return (
    <div className="mb-4">
      <h1 className="text-xl font-semibold text-slate-900 dark:text-slate-50">{title}</h1>
      <p className="mt-1 text-sm text-slate-500 dark:text-slate-400">{subtitle}</p>
    </div>
  );
}

function Forms({ state, controller }: { state: LoginState; controller: LoginController }) {
  const { busy, showSecrets } = state;
  const secretType = showSecrets ? 'text' : 'password';
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    void controller.submit();
  };
  const back = (
    <LinkButton onClick={() => controller.backToLogin()} disabled={busy}>
      返回登录
    </LinkButton>
  );
  const passwordToggle = (
    <SecretToggle
      shown={showSecrets}
      onToggle={() => controller.toggleSecrets()}
      show="显示密码"
      hide="隐藏密码"
      disabled={busy}
    />
  );
  const newPasswordFields = (label: string, repeatLabel: string, withToggle: boolean) => (
    <>
      <Field
        label={label}
        name="new-password"
        type={secretType}
        autoComplete="new-password"
        required
        disabled={busy}
        value={state.newPassword}
        onChange={(e) => controller.setField('newPassword', e.target.value)}
        trailing={withToggle ? passwordToggle : undefined}
      />
      <Field
        label={repeatLabel}
        name="repeat-password"
        type={secretType}
        autoComplete="new-password"
        required
        disabled={busy}
        value={state.repeatPassword}
        onChange={(e) => controller.setField('repeatPassword', e.target.value)}
      />
    </>
  );
  const emailField = (
    <Field
      label="管理员邮箱"
      name="email"
      type="email"
      autoComplete="email"
      required
      disabled={busy}
      value={state.account}
      onChange={(e) => controller.editAccount(e.target.value)}
    />
  );
  const nameFields = (
    <div className="grid grid-cols-2 gap-2">
      <Field
        label="名字"
        name="firstname"
        required
        maxLength={50}
        disabled={busy}
        value={state.firstname}
        onChange={(e) => controller.setField('firstname', e.target.value)}
      />
      <Field
        label="姓氏（选填）"
        name="lastname"
        maxLength={50}
        disabled={busy}
        value={state.lastname}
        onChange={(e) => controller.setField('lastname', e.target.value)}
      />
    </div>
  );

  switch (state.mode) {
    case 'login':
      return (
        <FormFrame onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="登录">
          <Heading title="欢迎回来" subtitle="登录后继续使用 岚澈电竞" />
          <Field
            label="账号"
            name="account"
            autoComplete="username"
            required
            disabled={busy}
            value={state.account}
            onChange={(e) => controller.editAccount(e.target.value)}
            trailing={<AccountPicker state={state} controller={controller} />}
          />
          <Field
            label="请输入密码"
            name="password"
            type={secretType}
            autoComplete="current-password"
            required
            disabled={busy}
            value={state.password}
            onChange={(e) => controller.editPassword(e.target.value)}
            trailing={passwordToggle}
          />
          <div className="flex items-center justify-between text-sm">
            <label className="inline-flex items-center gap-2 text-slate-600 dark:text-slate-300">
              <input
                type="checkbox"
                name="remember"
                checked={state.remember}
                disabled={busy}
                onChange={(e) => controller.setRemember(e.target.checked)}
                className="h-4 w-4 accent-[var(--krov-accent)]"
              />
              记住密码
            </label>
            <LinkButton onClick={() => controller.goTo('forgot-password')} disabled={busy}>
              忘记密码？
            </LinkButton>
          </div>
          <Submit busy={busy} label="登录" busyLabel="正在安全验证…" />
          <div className="flex items-center justify-between text-xs text-slate-500 dark:text-slate-400">
            <span>
              已收到管理员邀请？{' '}
              <LinkButton onClick={() => controller.goTo('invitation-token')} disabled={busy}>
                邀请注册
              </LinkButton>
            </span>
            <LinkButton onClick={() => controller.goTo('first-admin')} disabled={busy}>
              初始化管理员
            </LinkButton>
          </div>
        </FormFrame>
      );
    case 'forgot-password':
      return (
        <FormFrame onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="找回密码">
          <Heading title="找回密码" subtitle="输入管理员邮箱以申请一次性重置链接" />
          {emailField}
          <p className="text-xs text-slate-500 dark:text-slate-400">
            为避免泄露账号是否存在，提交结果始终使用相同提示。
          </p>
          {!state.resetMailSent && (
            <Submit
              busy={busy}
              label="发送重置邮件"
              busyLabel="正在提交…"
              disabled={state.account.trim() === ''}
            />
          )}
          <div className="text-sm">{back}</div>
        </FormFrame>
      );
    case 'reset-password':
      return (
        <FormFrame onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="重置密码">
          <Heading title="重置密码" subtitle="重置令牌仅可使用一次" />
          <Field
            label="密码重置令牌"
            name="reset-token"
            required
            disabled={busy}
            value={state.resetToken}
            onChange={(e) => controller.setField('resetToken', e.target.value)}
          />
          {newPasswordFields('设置新密码', '再次输入新密码', false)}
          <Submit busy={busy} label="确认重置密码" busyLabel="正在重置…" />
          <div className="text-sm">{back}</div>
        </FormFrame>
      );
    case 'first-admin':
      return (
        <FormFrame onSubmit={onSubmit} className="flex flex-col gap-2.5" aria-label="初始化管理员">
          <Heading title="初始化管理员" subtitle="仅系统尚无管理员时可创建首位超级管理员" />
          {emailField}
          {nameFields}
          {newPasswordFields('设置登录密码', '再次输入密码', false)}
          <Submit busy={busy} label="创建并登录" busyLabel="正在初始化…" />
          <div className="text-sm">{back}</div>
        </FormFrame>
      );
    case 'invitation-token':
      return (
        <FormFrame onSubmit={onSubmit} className="flex flex-col gap-3" aria-label="邀请注册">
          <Heading title="邀请注册" subtitle="粘贴超级管理员提供的一次性邀请令牌" />
          <Field
            label="粘贴邀请令牌"
            name="invitation-token"
            type={secretType}
            required
            disabled={busy}
            value={state.invitationToken}
            onChange={(e) => controller.setField('invitationToken', e.target.value)}
            trailing={
              <SecretToggle
                shown={showSecrets}
                onToggle={() => controller.toggleSecrets()}
                show="显示邀请令牌"
                hide="隐藏邀请令牌"
                disabled={busy}
              />
            }
          />
          <p className="text-xs text-slate-500 dark:text-slate-400">
            邀请令牌等同一次性注册凭证，请勿转发给无关人员。
          </p>
          <Submit
            busy={busy}
            label="验证邀请"
            busyLabel="正在验证邀请…"
            disabled={state.invitationToken.trim() === ''}
          />
          <div className="text-sm text-slate-500 dark:text-slate-400">已有管理员账号？ {back}</div>
        </FormFrame>
      );
    case 'invitation-register':
      return (
        <FormFrame onSubmit={onSubmit} className="flex flex-col gap-2.5" aria-label="设置账号资料">
          <Heading
            title="设置账号资料"
            subtitle={
              <>
                {state.invitation?.email ?? ''} · 有效至{' '}
                {formatInvitationExpiry(state.invitation?.invitationExpiresAt)}
              </>
            }
          />
          {nameFields}
          {newPasswordFields('设置登录密码', '再次输入密码', true)}
          <label className="inline-flex items-center gap-2 text-sm text-slate-600 dark:text-slate-300">
            <input
              type="checkbox"
              name="remember"
              checked={state.remember}
              disabled={busy}
              onChange={(e) => controller.setRemember(e.target.checked)}
              className="h-4 w-4 accent-[var(--krov-accent)]"
            />
            在此设备保持登录
          </label>
          <p className="text-xs text-slate-500 dark:text-slate-400">密码需包含大小写字母和数字</p>
          <Submit busy={busy} label="完成注册并登录" busyLabel="正在创建账号…" />
          <div className="text-sm text-slate-500 dark:text-slate-400">
            邀请信息不正确？{' '}
            <LinkButton onClick={() => controller.recheckInvitation()} disabled={busy}>
              重新验证
            </LinkButton>
          </div>
        </FormFrame>
      );
  }
}

function Overlay({ state, controller }: { state: LoginState; controller: LoginController }) {
  if (state.phase !== 'loading-resources' && state.phase !== 'load-error') return null;
  const error = state.phase === 'load-error' ? state.loadError : null;
  const title = !error
    ? '系统资源加载中…'
    : error.retry === 'session'
      ? '登录状态校验失败'
      : '系统资源加载失败';
  return (
    <div
      role={error ? 'alertdialog' : 'status'}
      aria-label={title}
      className="absolute inset-0 z-[60] flex flex-col items-center justify-center gap-3 bg-white/90 px-8 text-center backdrop-blur-sm dark:bg-slate-950/90"
    >
      {!error && <Loader2 className="h-6 w-6 animate-spin text-primary" aria-hidden />}
      <p className="text-base font-medium text-slate-900 dark:text-slate-100">{title}</p>
      {error && (
        <>
          <p className="text-sm text-slate-600 dark:text-slate-300">{error.message}</p>
          <div className="flex gap-2">
            <button
              type="button"
              disabled={state.busy}
              onClick={() => void controller.retry()}
              className="h-9 rounded-ui bg-primary px-4 text-sm font-medium text-primary-foreground hover:bg-primary-hover disabled:opacity-60"
            >
              重新加载
            </button>
            <button
              type="button"
              disabled={state.busy}
              onClick={() => void controller.useOtherAccount()}
              className="h-9 rounded-ui border border-slate-300 px-4 text-sm text-slate-700 hover:bg-slate-50 disabled:opacity-60 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
            >
              使用其他账号
            </button>
          </div>
        </>
      )}
    </div>
  );
}

/** The sign-in window's whole page. */
export function LoginWindow({ controller }: { controller: LoginController }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  const [exitOpen, setExitOpen] = useState(false);
  const [exiting, setExiting] = useState(false);

  useEffect(() => getHost().onCloseRequested(() => setExitOpen(true)), []);

  const exit = () => {
    setExiting(true);
    getHost()
      .invoke('exit_app', {})
      .catch(() => {
        message.error('无法退出应用，请稍后重试', { strategy: 'replace' });
        setExiting(false);
      });
  };

  return (
    <div
      className="flex h-full flex-col overflow-hidden bg-slate-50 dark:bg-slate-950"
      data-login-mode={state.mode}
      data-login-phase={state.phase}
    >
      <HeroScene
        onMinimize={() =>
          void getHost()
            .window()
            .minimize()
            .catch(() => undefined)
        }
        onClose={() => setExitOpen(true)}
      />
      <main className="relative flex-1 overflow-y-auto px-8 py-6">
        <Bubbles />
        <div className="relative">
          <Forms state={state} controller={controller} />
        </div>
        <Overlay state={state} controller={controller} />
      </main>
      <footer className="flex shrink-0 justify-end px-4 pb-2">
        <UpdateControl />
      </footer>
      <ConfirmDialog
        open={exitOpen}
        onOpenChange={setExitOpen}
        title="退出应用？"
        description="关闭登录窗口后，岚澈电竞管理后台将完全退出。"
        confirmLabel="退出应用"
        destructive
        busy={exiting}
        onConfirm={exit}
      />
    </div>
  );
}
