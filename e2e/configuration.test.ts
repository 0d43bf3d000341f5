// The configuration center in the real app against the demo devapi: a sealed save with its
// unit checks, a save refused after a change made meanwhile, readiness after HTTPS is switched
// off, the history of the domain, the access overview and a read-only admin.
import { describe, expect, it } from 'vitest';
import { sealRequest, type Bootstrap } from '../devapi/tests/http/lib/seal';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import {
  clickText,
  DEMO_PASSWORD,
  devControl,
  retype,
  signIn,
  signOut,
  waitForText,
  waitVisible,
} from './signInFlow';

const MANAGEMENT = '/system-management/configuration-domains/management';
const MONEY_INPUT = 'input[aria-label="最低提现金额"]';
const REASON_INPUT = 'input[placeholder^="简要说明调整原因"]';

async function go(host: HostSession, path: string) {
  await host.run('main', 'location.hash = "#" + arguments[0];', path);
}

/** Presses the first button whose text starts with `text` (section and category headers). */
async function pressStartingWith(host: HostSession, css: string, text: string) {
  await waitFor(`"${text}…" in main`, () =>
    host
      .run<boolean>(
        'main',
        `const [css, text] = arguments;
         const el = [...document.querySelectorAll(css)].find((e) => e.textContent.trim().startsWith(text));
         if (!el) return false;
         el.click();
         return true;`,
        css,
        text,
      )
      .then((done) => (done ? true : undefined)),
  );
}

async function saveDisabled(host: HostSession): Promise<boolean> {
  return host.run<boolean>(
    'main',
    `const button = [...document.querySelectorAll('form[aria-label="保存配置修改"] button')]
       .find((b) => b.textContent.trim() === '保存');
     return button ? button.disabled : true;`,
  );
}

async function inputValue(host: HostSession, css: string): Promise<string> {
  return host.run<string>('main', 'return document.querySelector(arguments[0])?.value ?? "";', css);
}

interface DomainRow extends Record<string, string | number> {
  version: number;
  amount: string;
}

describe('configuration center', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  const payment = async () =>
    (
      await app.api.readStore<DomainRow>(
        `SELECT version, json_extract(settings, '$.minimumWithdrawalMinor') AS amount
           FROM configuration_domains WHERE code = 'PAYMENT_SETTLEMENT'`,
      )
    )[0]!;

  /** A save made by another admin session over HTTP, sealed as the console seals it. */
  async function patchOverHttp(expectedVersion: number, changes: Record<string, unknown>) {
    const login = await fetch(`${app.api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        email: 'admin@krov.local',
        password: DEMO_PASSWORD,
        rememberMe: false,
        deviceId: 'e2e-other-session',
      }),
    });
    const token = ((await login.json()) as { data: { token: string } }).data.token;
    const bootstrap = await devControl<Bootstrap>(
      app.api.origin,
      'GET',
      '/admin/api-encryption/v1/bootstrap',
    );
    const path = '/admin/configuration-center/v1/domains/PAYMENT_SETTLEMENT';
    const idempotencyKey = crypto.randomUUID();
    const authorization = `Bearer ${token}`;
    const sealed = await sealRequest({
      bootstrap,
      operationId: 'configuration_admin_patch_domain',
      method: 'PATCH',
      pathAndSearch: path,
      body: { expectedVersion, reason: '另一位管理员的调整', changes },
      authorization,
      idempotencyKey,
    });
    const reply = await fetch(`${app.api.origin}${path}`, {
      method: 'PATCH',
      headers: { ...sealed.headers, authorization, 'idempotency-key': idempotencyKey },
      body: sealed.body,
    });
    expect(reply.status).toBe(200);
  }

  it('saves 12.30 元 sealed after 12.345 was refused, with a version, snapshot and audit record', async () => {
    await go(app.host, MANAGEMENT);
    await clickText(app.host, 'main', 'nav[aria-label="配置域分类"] button', '资金增长');
    await clickText(app.host, 'main', 'nav[aria-label="配置域分类"] button', '支付与结算');
    await waitForText(app.host, 'main', '生效边界：影响后续充值');
    await pressStartingWith(app.host, 'section > button', '提现审批');
    await retype(app.host, 'main', MONEY_INPUT, '12.345');
    await waitForText(app.host, 'main', '最多输入 2 位小数');
    await retype(app.host, 'main', REASON_INPUT, '调整最低提现门槛');
    expect(await saveDisabled(app.host)).toBe(true);

    await retype(app.host, 'main', MONEY_INPUT, '12.30');
    await waitForText(app.host, 'main', '当前将保存为 1,230 人民币分。');
    expect(await saveDisabled(app.host)).toBe(false);
    await clickText(app.host, 'main', 'form[aria-label="保存配置修改"] button', '保存');
    await waitForText(app.host, 'main', '支付与结算配置已更新');
    await waitForText(app.host, 'main', '数据 v2');

    expect(await payment()).toEqual({ version: 2, amount: '1230' });
    const history = await app.api.readStore<{ version: number }>(
      "SELECT version FROM configuration_history WHERE domain_code = 'PAYMENT_SETTLEMENT' ORDER BY version",
    );
    expect(history.map((h) => h.version)).toEqual([1, 2]);
    const audit = await app.api.readStore<{ action: string }>(
      "SELECT action FROM audit_logs WHERE module = 'CONFIGURATION' AND target_id = 'PAYMENT_SETTLEMENT'",
    );
    expect(audit).toEqual([{ action: 'UPDATE_DOMAIN' }]);
    const exchanges = await devControl<{ sealed: boolean; status: number }[]>(
      app.api.origin,
      'GET',
      '/dev/v1/exchanges?operationId=configuration_admin_patch_domain',
    );
    expect(exchanges).toEqual([expect.objectContaining({ sealed: true, status: 200 })]);
  });

  it('refuses a save over a change made meanwhile and shows the other value', async () => {
    await patchOverHttp(2, { minimumWithdrawalMinor: '5000' });
    await retype(app.host, 'main', MONEY_INPUT, '20');
    await retype(app.host, 'main', REASON_INPUT, '再次调整门槛');
    await clickText(app.host, 'main', 'form[aria-label="保存配置修改"] button', '保存');
    await waitForText(app.host, 'main', '配置已被其他管理员修改，请重新加载后再提交');
    await waitForText(app.host, 'main', '数据 v3');
    await waitFor('the other value in the editor', async () =>
      (await inputValue(app.host, MONEY_INPUT)) === '50.00' ? true : undefined,
    );
    expect(await payment()).toEqual({ version: 3, amount: '5000' });
  });

  it('shows a blocked readiness at 92% once HTTPS is switched off', async () => {
    await clickText(app.host, 'main', 'nav[aria-label="配置域分类"] button', '系统治理');
    await clickText(app.host, 'main', 'nav[aria-label="配置域分类"] button', '基础设施');
    await waitForText(app.host, 'main', '生效边界：影响配置依赖就绪检查');
    await pressStartingWith(app.host, 'section > button', '正式域名与网络');
    await app.host.click('main', 'button[role="switch"][aria-label="HTTPS 已就绪"]');
    await retype(app.host, 'main', REASON_INPUT, '证书待更新');
    await clickText(app.host, 'main', 'form[aria-label="保存配置修改"] button', '保存');
    await waitForText(app.host, 'main', '基础设施配置已更新');

    await go(app.host, '/system-management/configuration-domains/readiness');
    await waitForText(app.host, 'main', '存在阻塞');
    await waitForText(app.host, 'main', '92%');
    await waitForText(app.host, 'main', '1 项关键服务未就绪');
  });

  it('lists the change on top of the domain history after "查询"', async () => {
    await go(app.host, '/system-management/configuration-domains/history');
    await waitForText(app.host, 'main', '条记录');
    await app.host.click('main', '[role="combobox"][aria-label="配置域"]');
    await clickText(app.host, 'main', '[role=option]', '支付与结算');
    await clickText(app.host, 'main', 'button', '查询');
    await waitForText(app.host, 'main', '共 3 条记录');
    const top = await app.host.run<string>(
      'main',
      'return document.querySelector(\'table[aria-label="配置变更历史"] tbody tr\')?.innerText ?? "";',
    );
    expect(top).toContain('v3');
    expect(top).toContain('支付与结算');
  });

  it('finds "pay" among the accessible domains and opens it with "编辑"', async () => {
    await go(app.host, '/system-management/configuration-domains/access');
    await waitForText(app.host, 'main', '11 / 11');
    await retype(app.host, 'main', 'input[placeholder="搜索领域名称或代码..."]', 'pay');
    await clickText(app.host, 'main', 'button', '清单明细列表');
    await clickText(app.host, 'main', 'table button', '编辑');
    await waitForText(app.host, 'main', '生效边界：影响后续充值');
    const hash = await app.host.run<string>('main', 'return location.hash;');
    expect(hash).toContain('activeDomain=PAYMENT_SETTLEMENT');
  });

  it('shows the catalog read-only to an admin with only its read code', async () => {
    await devControl(app.api.origin, 'POST', '/dev/v1/admins', {
      email: 'catalog-reader@krov.local',
      password: DEMO_PASSWORD,
      permissionCodes: ['configuration.catalog.read'],
    });
    await signOut(app.host);
    await signIn(app.host, 'catalog-reader@krov.local', DEMO_PASSWORD);
    // Home holds no to-dos for this admin: the shown main window is enough.
    await waitVisible(app.host, 'main');
    await go(app.host, MANAGEMENT);
    await waitForText(app.host, 'main', '只读模式');
    await waitForText(app.host, 'main', '当前账号仅拥有只读查看权限');
    const disabled = await app.host.run<boolean>(
      'main',
      `return [...document.querySelectorAll('nav[aria-label="配置域分类"] button')]
         .find((b) => b.textContent.trim() === '订单履约')?.disabled ?? false;`,
    );
    expect(disabled).toBe(true);
  });
});
