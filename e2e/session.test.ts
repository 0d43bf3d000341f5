// Sign-in, hand-over, sign-out and session expiry in the real app against the devapi.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDevApi, type DevApi } from './lib/devapi';
import { appAgainstDevApi } from './appUnderTest';
import { launchHost, type HostSession } from './lib/host';
import { tempDir, waitFor } from './lib/processes';
import {
  DEMO_PASSWORD,
  bodyText,
  clickText,
  devControl,
  fieldValue,
  homeCardCount,
  isVisible,
  rememberTicked,
  retype,
  signIn,
  signOut,
  waitForHome,
  waitForSignInForm,
  waitForText,
  waitVisible,
} from './signInFlow';

const NEW_PASSWORD = 'Krov2026Reset';

async function menuText(host: HostSession): Promise<string> {
  return host.run<string>(
    'main',
    'return document.querySelector("nav[aria-label=管理菜单]")?.innerText ?? "";',
  );
}

describe('signing in against the demo service', () => {
  const app = appAgainstDevApi();

  it('a wrong password shows "账号或密码错误" and empties the password', async () => {
    await signIn(app.host, 'admin@krov.local', 'WrongPassword1');
    await waitForText(app.host, 'login', '账号或密码错误');
    expect(await fieldValue(app.host, 'input[name=password]')).toBe('');
    expect(await fieldValue(app.host, 'input[name=account]')).toBe('admin@krov.local');
    expect(await isVisible(app.host, 'main')).toBe(false);
  });

  it('a typed sign-in lands on home with the cards and "在线"', async () => {
    await signIn(app.host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(app.host);
    expect(await homeCardCount(app.host)).toBeGreaterThan(0);
    await waitVisible(app.host, 'login', false);
    const text = await bodyText(app.host, 'main');
    expect(text).toContain('运营待办');
    expect(text).toContain('统计时间：');
    expect(await menuText(app.host)).toContain('财务与增长');
  });

  it('sign-out returns to the sign-in window without a message', async () => {
    await signOut(app.host);
    await waitForSignInForm(app.host);
    expect(await isVisible(app.host, 'main')).toBe(false);
    // A return with a reason would show it as a warning in the sign-in window.
    const warnings = await app.host.run<number>(
      'login',
      'return document.querySelectorAll("[data-type=warning]").length;',
    );
    expect(warnings).toBe(0);
  });

  it('an operator without finance codes sees no finance menu group', async () => {
    await signIn(app.host, 'dispatcher@krov.local', DEMO_PASSWORD);
    await waitForHome(app.host);
    const menu = await menuText(app.host);
    expect(menu).toContain('订单运营');
    expect(menu).not.toContain('财务与增长');
    expect(menu).not.toContain('管理员账号');
    await signOut(app.host);
  });

  it('resets a password with the token from the mail outbox', async () => {
    await waitForSignInForm(app.host);
    await clickText(app.host, 'login', 'button', '忘记密码？');
    await retype(app.host, 'login', 'input[name=email]', 'support@krov.local');
    await clickText(app.host, 'login', 'button[type=submit]', '发送重置邮件');
    await waitForText(app.host, 'login', '若该账号存在，重置邮件会发送到对应邮箱');
    const mails = await devControl<{ kind: string; token: string }[]>(
      app.api.origin,
      'GET',
      '/dev/v1/mail-outbox?recipient=support%40krov.local',
    );
    const token = mails.filter((m) => m.kind !== 'INVITATION').at(-1)?.token;
    expect(token).toBeTruthy();
    // The reset mail's link opens the sign-in page with the token in its address.
    await app.host.run(
      'login',
      `location.hash = '#/login?resetPasswordToken=' + encodeURIComponent(arguments[0]); location.reload();`,
      token,
    );
    await app.host.waitReady('login');
    await waitForSignInForm(app.host);
    expect(await fieldValue(app.host, 'input[name=reset-token]')).toBe(token);
    await retype(app.host, 'login', 'input[name=new-password]', NEW_PASSWORD);
    await retype(app.host, 'login', 'input[name=repeat-password]', NEW_PASSWORD);
    await clickText(app.host, 'login', 'button[type=submit]', '确认重置密码');
    // Either the reply signs the operator in, or the form asks for a sign-in with the new password.
    await until(
      async () =>
        (await isVisible(app.host, 'main')) ||
        (await bodyText(app.host, 'login')).includes('密码已重置，请使用新密码登录'),
    );
    if (!(await isVisible(app.host, 'main')))
      await signIn(app.host, 'support@krov.local', NEW_PASSWORD);
    await waitForHome(app.host);
    await signOut(app.host);
  });

  it('registers by invitation and arrives on home', async () => {
    const invitation = await devControl<{ registrationToken: string }>(
      app.api.origin,
      'POST',
      '/dev/v1/admin-invitations',
      { email: 'newcomer@krov.local', firstname: '新', lastname: '同事', roleCode: 'dispatcher' },
    );
    await waitForSignInForm(app.host);
    await clickText(app.host, 'login', 'button', '邀请注册');
    await retype(app.host, 'login', 'input[name=invitation-token]', invitation.registrationToken);
    await clickText(app.host, 'login', 'button[type=submit]', '验证邀请');
    await waitForText(app.host, 'login', '设置账号资料');
    expect(await bodyText(app.host, 'login')).toContain('newcomer@krov.local');
    expect(await fieldValue(app.host, 'input[name=firstname]')).toBe('新');
    await retype(app.host, 'login', 'input[name=new-password]', 'Newcomer2026');
    await retype(app.host, 'login', 'input[name=repeat-password]', 'Newcomer2026');
    await clickText(app.host, 'login', 'button[type=submit]', '完成注册并登录');
    await waitForHome(app.host);
    await signOut(app.host);
  });

  it('an expired session returns to sign-in with "登录状态已失效，请重新登录"', async () => {
    await signIn(app.host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(app.host);
    await devControl(app.api.origin, 'POST', '/dev/v1/clock/advance', { seconds: 31 * 24 * 3600 });
    await app.host.click('main', 'button[aria-label="刷新运营待办"]');
    await waitVisible(app.host, 'login');
    await waitForText(app.host, 'login', '登录状态已失效，请重新登录');
    expect(await isVisible(app.host, 'main')).toBe(false);
  });
});

/** Polls until `probe` holds (the app answers in its own time). */
async function until(probe: () => Promise<boolean>): Promise<void> {
  await waitFor('the condition', async () => ((await probe()) ? true : undefined), 60_000);
}

describe('remembered password across restarts', () => {
  let api: DevApi;
  const data = tempDir('krov-e2e-remember-');

  beforeAll(async () => {
    api = await startDevApi();
  });
  afterAll(async () => {
    await api?.stop();
    data.remove();
  });

  const launch = async () => {
    const host = await launchHost({ args: api.hostArgs, dataDir: data.path });
    await host.mapWindows();
    await waitForSignInForm(host);
    return host;
  };

  it('"记住密码" fills account and password after a restart; unticking keeps only the account', async () => {
    let host = await launch();
    try {
      await signIn(host, 'finance@krov.local', DEMO_PASSWORD, true);
      await waitForHome(host);
      // Signed out, the next start shows the form instead of restoring the session.
      await signOut(host);
    } finally {
      await host.close();
    }

    host = await launch();
    try {
      await until(async () => (await fieldValue(host, 'input[name=password]')) !== '');
      expect(await fieldValue(host, 'input[name=account]')).toBe('finance@krov.local');
      expect(await fieldValue(host, 'input[name=password]')).toBe(DEMO_PASSWORD);
      expect(await rememberTicked(host)).toBe(true);
      await host.click('login', 'input[name=remember]');
      await host.click('login', 'form button[type=submit]');
      await waitForHome(host);
      await signOut(host);
    } finally {
      await host.close();
    }

    host = await launch();
    try {
      await until(async () => (await fieldValue(host, 'input[name=account]')) !== '');
      expect(await fieldValue(host, 'input[name=account]')).toBe('finance@krov.local');
      expect(await fieldValue(host, 'input[name=password]')).toBe('');
      expect(await rememberTicked(host)).toBe(false);
    } finally {
      await host.close();
    }
  });
});

describe('first administrator on an empty service', () => {
  let api: DevApi;
  let host: HostSession;

  beforeAll(async () => {
    api = await startDevApi({ seed: 'minimal' });
    host = await launchHost({ args: api.hostArgs });
    await host.mapWindows();
  });
  afterAll(async () => {
    await host?.close();
    await api?.stop();
  });

  it('creates the first super administrator and signs in', async () => {
    await waitForSignInForm(host);
    await clickText(host, 'login', 'button', '初始化管理员');
    await retype(host, 'login', 'input[name=email]', 'root@krov.local');
    await retype(host, 'login', 'input[name=firstname]', '岚');
    await retype(host, 'login', 'input[name=new-password]', 'RootAdmin2026');
    await retype(host, 'login', 'input[name=repeat-password]', 'RootAdmin2026');
    await clickText(host, 'login', 'button[type=submit]', '创建并登录');
    await waitVisible(host, 'main');
    await waitForText(host, 'main', '运营待办', 60_000);
    expect(await menuText(host)).toContain('管理员账号');
  });
});
