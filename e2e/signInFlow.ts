// Driving the sign-in window and the workspace of the real app, shared by the sign-in tests
// and the tour.
import type { HostSession, WindowLabel } from './lib/host';
import { waitFor } from './lib/processes';

const SELECT_ALL_AND_DELETE = '\uE009a\uE000\uE003';

export const DEMO_PASSWORD = 'KrovAdmin2026';

/** Replaces the text of an input by typing, as an operator would. */
export async function retype(host: HostSession, label: WindowLabel, css: string, text: string) {
  await host.type(label, css, SELECT_ALL_AND_DELETE);
  if (text) await host.type(label, css, text);
}

/** Clicks the first element matching `css` whose trimmed text (or aria-label) equals `text`. */
export async function clickText(host: HostSession, label: WindowLabel, css: string, text: string) {
  const marker = `e2e-${Math.random().toString(36).slice(2)}`;
  await waitFor(`"${text}" in ${label}`, () =>
    host
      .run<boolean>(
        label,
        `const [css, text, marker] = arguments;
         const el = [...document.querySelectorAll(css)].find((e) =>
           e.textContent.trim() === text || e.getAttribute('aria-label') === text);
         if (!el) return false;
         el.setAttribute('data-e2e', marker);
         return true;`,
        css,
        text,
        marker,
      )
      .then((found) => (found ? true : undefined)),
  );
  await host.click(label, `[data-e2e="${marker}"]`);
}

export async function bodyText(host: HostSession, label: WindowLabel): Promise<string> {
  return host.run<string>(label, 'return document.body.innerText;');
}

/** Waits until the window's text contains `text`. */
export async function waitForText(
  host: HostSession,
  label: WindowLabel,
  text: string,
  timeoutMs = 30_000,
): Promise<void> {
  await waitFor(
    `"${text}" in ${label}`,
    async () => ((await bodyText(host, label)).includes(text) ? true : undefined),
    timeoutMs,
  );
}

export async function isVisible(host: HostSession, label: WindowLabel): Promise<boolean> {
  const reply = await host.bridge(label, 'facility/window', { op: 'isVisible' });
  return JSON.parse(reply.body) as boolean;
}

export async function waitVisible(host: HostSession, label: WindowLabel, visible = true) {
  await waitFor(`${label} ${visible ? 'shown' : 'hidden'}`, async () =>
    (await isVisible(host, label)) === visible ? true : undefined,
  );
}

/** Waits for the sign-in forms (the session check is over). */
export async function waitForSignInForm(host: HostSession): Promise<void> {
  await host.waitReady('login');
  await waitFor('the sign-in form', () =>
    host
      .run<string | null>(
        'login',
        'return document.querySelector("[data-login-phase]")?.dataset.loginPhase ?? null;',
      )
      .then((phase) => (phase === 'idle' ? true : undefined)),
  );
}

export async function fieldValue(host: HostSession, css: string): Promise<string> {
  return host.run<string>(
    'login',
    'return document.querySelector(arguments[0])?.value ?? "";',
    css,
  );
}

export async function rememberTicked(host: HostSession): Promise<boolean> {
  return host.run<boolean>(
    'login',
    'return document.querySelector("input[name=remember]").checked;',
  );
}

async function loginMode(host: HostSession): Promise<string | null> {
  return host.run<string | null>(
    'login',
    'return document.querySelector("[data-login-mode]")?.dataset.loginMode ?? null;',
  );
}

/** Leaves another form of the sign-in window through its own links. */
export async function showLoginForm(host: HostSession): Promise<void> {
  if ((await loginMode(host)) === 'invitation-register') {
    await clickText(host, 'login', 'button', '重新验证');
  }
  if ((await loginMode(host)) !== 'login') await clickText(host, 'login', 'button', '返回登录');
  await waitFor('the sign-in form', async () =>
    (await loginMode(host)) === 'login' ? true : undefined,
  );
}

/** Types an account and password, sets "记住密码" and presses "登录". */
export async function signIn(
  host: HostSession,
  account: string,
  password: string,
  remember = false,
): Promise<void> {
  await waitForSignInForm(host);
  await showLoginForm(host);
  await retype(host, 'login', 'input[name=account]', account);
  await retype(host, 'login', 'input[name=password]', password);
  if ((await rememberTicked(host)) !== remember) await host.click('login', 'input[name=remember]');
  await host.click('login', 'form button[type=submit]');
}

/** Waits until the main window is shown on home with its to-do read done and a live health line. */
export async function waitForHome(host: HostSession): Promise<void> {
  try {
    await waitVisible(host, 'main');
  } catch (error) {
    // Whatever the sign-in window says is the likeliest reason.
    const shown = await bodyText(host, 'login').catch(() => '');
    throw new Error(`${String(error)}; the sign-in window shows: ${shown.replace(/\s+/g, ' ')}`);
  }
  await waitFor(
    'the home to-do read',
    () =>
      host
        .run<boolean>(
          'main',
          `const text = document.body.innerText;
           return text.includes('运营待办') && !text.includes('正在读取运营待办…');`,
        )
        .then((done) => (done ? true : undefined)),
    60_000,
  );
  await waitFor('the health line', () =>
    host
      .run<string | null>(
        'main',
        'return document.querySelector("[data-health]")?.dataset.health ?? null;',
      )
      .then((h) => (h === 'online' ? true : undefined)),
  );
}

export async function homeCardCount(host: HostSession): Promise<number> {
  return host.run<number>('main', 'return document.querySelectorAll("[data-todo-key]").length;');
}

/** The account menu's "退出登录" and its confirmation. */
export async function signOut(host: HostSession): Promise<void> {
  await host.click('main', 'button[aria-label^="打开账号菜单"]');
  await clickText(host, 'main', '[role=menuitem]', '退出登录');
  await clickText(host, 'main', '[role=alertdialog] button', '退出登录');
  await waitVisible(host, 'login');
}

/** Calls a scenario endpoint of the development Admin API. */
export async function devControl<T>(origin: string, method: string, path: string, body?: unknown) {
  const response = await fetch(`${origin}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
  return (JSON.parse(text) as { data: T }).data;
}
