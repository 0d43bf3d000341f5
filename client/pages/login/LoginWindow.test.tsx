import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api/errors';
import { setHost } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { SessionStore } from '@/core/session/sessionStore';
import { LoginController, type LoginDeps } from './loginController';
import { LoginWindow } from './LoginWindow';

function controllerWith(hub: MemoryHostHub, accounts: Partial<LoginDeps['accounts']> = {}) {
  const host = hub.window('login', { visible: true });
  const deps: LoginDeps = {
    host,
    apiBaseUrl: 'http://127.0.0.1:10337',
    accounts: accounts as LoginDeps['accounts'],
    sessions: new SessionStore(null),
    handOff: vi.fn(),
    forgetResources: vi.fn(),
    notify: { success: vi.fn(), warning: vi.fn(), error: vi.fn() },
    storage: localStorage,
  };
  return new LoginController(deps, { phase: 'idle' });
}

beforeEach(() => localStorage.clear());
afterEach(() => setHost(null));

// Radix menus are slow to open under jsdom on a loaded machine; the limit only guards a hang.
describe('sign-in window', { timeout: 30_000 }, () => {
  it('offers saved accounts in a picker with expired ones tagged', async () => {
    const hub = new MemoryHostHub();
    hub.handle('list_remembered_accounts', () => [
      { account: 'old@krov.local', expired: true },
      { account: 'ops@krov.local', expired: false },
    ]);
    hub.handle('read_remembered_login', ({ account }) => ({ account, password: 'Secret123' }));
    const controller = controllerWith(hub);
    setHost(hub.window('login'));
    render(<LoginWindow controller={controller} />);
    await act(() => controller.fillRemembered());

    expect(screen.getByLabelText('账号')).toHaveValue('ops@krov.local');
    expect(screen.getByLabelText('记住密码')).toBeChecked();
    await userEvent.click(screen.getByRole('button', { name: '选择已保存的账号' }));
    const expired = await screen.findByRole('menuitem', { name: /old@krov\.local/ });
    expect(expired).toHaveTextContent('已过期');
  });

  it('the close button asks before quitting, and quitting calls exit_app', async () => {
    const hub = new MemoryHostHub();
    const exit = vi.fn(() => null);
    hub.handle('exit_app', exit);
    const controller = controllerWith(hub);
    setHost(hub.window('login'));
    render(<LoginWindow controller={controller} />);
    await userEvent.click(screen.getByRole('button', { name: '关闭登录窗口' }));
    expect(screen.getByText('关闭登录窗口后，岚澈电竞管理后台将完全退出。')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '退出应用' }));
    expect(exit).toHaveBeenCalledTimes(1);
  });

  it('shows the load-error overlay with its two buttons', () => {
    const hub = new MemoryHostHub();
    const controller = controllerWith(hub);
    setHost(hub.window('login'));
    const withError = new LoginController(
      { ...(controller as unknown as { deps: LoginDeps }).deps },
      { phase: 'load-error', loadError: { message: '主窗口会话通道尚未就绪', retry: 'resources' } },
    );
    render(<LoginWindow controller={withError} />);
    expect(screen.getByText('系统资源加载失败')).toBeInTheDocument();
    expect(screen.getByText('主窗口会话通道尚未就绪')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '重新加载' })).toBeEnabled();
    expect(screen.getByRole('button', { name: '使用其他账号' })).toBeEnabled();
  });
});

describe('e-mail forms leave the address to the server', { timeout: 30_000 }, () => {
  const refusal = new ApiError({
    status: 400,
    code: 'VALIDATION_ERROR',
    message: '邮箱格式不正确',
  });

  it.each([
    {
      link: '忘记密码？',
      submit: '发送重置邮件',
      operation: 'forgotPassword' as const,
      fill: [] as [string, string][],
    },
    {
      link: '初始化管理员',
      submit: '创建并登录',
      operation: 'registerFirstAdmin' as const,
      fill: [
        ['名字', '岚'],
        ['设置登录密码', 'RootAdmin2026'],
        ['再次输入密码', 'RootAdmin2026'],
      ] as [string, string][],
    },
  ])('"$link" sends a malformed address and shows the answer', async (form) => {
    const operation = vi.fn(() => Promise.reject(refusal));
    const hub = new MemoryHostHub();
    const controller = controllerWith(hub, { [form.operation]: operation });
    const notify = (controller as unknown as { deps: LoginDeps }).deps.notify;
    setHost(hub.window('login'));
    render(<LoginWindow controller={controller} />);

    await userEvent.click(screen.getByRole('button', { name: form.link }));
    await userEvent.type(screen.getByLabelText('管理员邮箱'), 'not-an-email');
    for (const [label, text] of form.fill) await userEvent.type(screen.getByLabelText(label), text);
    await userEvent.click(screen.getByRole('button', { name: form.submit }));

    expect(operation).toHaveBeenCalledTimes(1);
    expect(operation.mock.calls[0]).toContain('not-an-email');
    expect(notify.error).toHaveBeenCalledWith('邮箱格式不正确');
  });
});
