// System operations in the real app against the demo devapi: an encryption policy switched on
// and the next order list read sealed, an error text override reaching the sign-in window, a
// user lookup and a dead event put back into delivery, and a configuration change found in the
// audit log with its difference and exported.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { zipEntry } from '../devapi/tests/http/lib/zip';
import { appAgainstDevApi } from './appUnderTest';
import { dialogClosed, fillDialogField } from './lib/dialogs';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import {
  bodyText,
  clickText,
  DEMO_PASSWORD,
  devControl,
  retype,
  signIn,
  signOut,
  waitForHome,
  waitForText,
} from './signInFlow';

async function go(host: HostSession, path: string) {
  await host.run('main', 'location.hash = "#" + arguments[0];', path);
}

function xdotool(...args: string[]): string {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

async function switchOf(host: HostSession, operationId: string) {
  return waitFor(`the switch of ${operationId}`, () =>
    host
      .run<{ disabled: boolean; checked: boolean } | null>(
        'main',
        `const sw = document.querySelector('[data-operation-id="' + arguments[0] + '"] [role=switch]');
         return sw ? { disabled: sw.disabled, checked: sw.getAttribute('aria-checked') === 'true' } : null;`,
        operationId,
      )
      .then((state) => state ?? undefined),
  );
}

interface Exchange {
  sealed: boolean;
  status: number;
}

describe('system operations', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });
  const SEARCH = 'input[placeholder="接口名称、路径或 operationId"]';

  it('switches on encryption for the order list; the next read after the cache goes sealed', async () => {
    const orders = 'admin_get_admin_esports_v1_orders';
    await go(app.host, '/system-management/security-configuration/api-encryption');
    await waitForText(app.host, 'main', '策略总数');
    await retype(app.host, 'main', SEARCH, 'communication_admin_post_attachment\n');
    expect((await switchOf(app.host, 'communication_admin_post_attachment')).disabled).toBe(true);

    await retype(app.host, 'main', SEARCH, `${orders}\n`);
    expect(await switchOf(app.host, orders)).toEqual({ disabled: false, checked: false });
    await app.host.click('main', `[data-operation-id="${orders}"] [role=switch]`);
    await waitForText(app.host, 'main', '启用接口报文加密');
    await fillDialogField(app.host, '修改原因', '订单列表包含老板联系方式');
    await clickText(app.host, 'main', '[role=dialog] button', '确认保存');
    await dialogClosed(app.host);
    await waitForText(app.host, 'main', '订单列表的接口加密策略已更新');
    expect((await switchOf(app.host, orders)).checked).toBe(true);

    const before = await devControl<Exchange[]>(
      app.api.origin,
      'GET',
      `/dev/v1/exchanges?operationId=${orders}`,
    );
    // The console reads the required list from a bootstrap it keeps for 5 seconds.
    await new Promise((resolve) => setTimeout(resolve, 5_500));
    await go(app.host, '/order-operations/orders');
    await waitFor('order rows', () =>
      app.host
        .run<number>(
          'main',
          'return document.querySelectorAll("table tbody tr[data-order-id], table tbody tr").length;',
        )
        .then((n) => (n > 1 ? true : undefined)),
    );
    const after = await waitFor('the sealed order list read', async () => {
      const all = await devControl<Exchange[]>(
        app.api.origin,
        'GET',
        `/dev/v1/exchanges?operationId=${orders}`,
      );
      return all.length > before.length ? all.slice(before.length) : undefined;
    });
    expect(after[0]).toEqual(expect.objectContaining({ sealed: true, status: 200 }));
    expect(after.some((e) => e.status === 426)).toBe(false);
  });

  it('puts an overridden text into the sign-in window and takes it back with 恢复默认', async () => {
    const override = '账号或密码不正确，请核对后重新输入';
    await go(app.host, '/system-management/error-messages');
    await waitForText(app.host, 'main', 'auth.login.failed');
    await app.host.click('main', '[data-message-key="auth.login.failed"] button');
    await waitForText(app.host, 'main', '编辑错误提示');
    await waitFor('the text read afresh', () =>
      app.host
        .run<string>(
          'main',
          'return document.querySelector(\'[role=dialog] textarea[aria-label="覆盖文案"]\')?.value ?? "";',
        )
        .then((v) => (v === '账号或密码错误' ? true : undefined)),
    );
    await retype(app.host, 'main', '[role=dialog] textarea[aria-label="覆盖文案"]', override);
    await fillDialogField(app.host, '变更原因', '统一登录失败提示');
    await clickText(app.host, 'main', '[role=dialog] button', '保存文案');
    await dialogClosed(app.host);
    await waitForText(app.host, 'main', '错误提示文案已更新');

    await signOut(app.host);
    await signIn(app.host, 'admin@krov.local', `${DEMO_PASSWORD}-wrong`);
    await waitForText(app.host, 'login', override);
    await signIn(app.host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(app.host);

    await go(app.host, '/system-management/error-messages');
    await clickText(app.host, 'main', '[data-message-key="auth.login.failed"] button', '恢复默认');
    await waitForText(app.host, 'main', '恢复代码默认文案');
    await fillDialogField(app.host, '恢复原因', '恢复系统默认提示');
    await clickText(app.host, 'main', '[role=dialog] button', '确认恢复');
    await dialogClosed(app.host);
    await waitForText(app.host, 'main', '已恢复代码默认文案');
    const wrong = await fetch(`${app.api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ email: 'admin@krov.local', password: 'nope-nope', deviceId: 'e2e' }),
    });
    expect(((await wrong.json()) as { error: { message: string } }).error.message).toBe(
      '账号或密码错误',
    );

    await clickText(app.host, 'main', '[data-message-key="auth.login.failed"] button', '变更历史');
    await waitForText(app.host, 'main', '文案变更历史');
    const actions = await waitFor('two history entries', () =>
      app.host
        .run<string[]>(
          'main',
          'return [...document.querySelectorAll("[data-history-action]")].map((e) => e.dataset.historyAction);',
        )
        .then((a) => (a.length === 2 ? a : undefined)),
    );
    expect(actions).toEqual(['RESET', 'UPDATE']);
    await clickText(app.host, 'main', '[role=dialog] button', '关闭');
    await dialogClosed(app.host);
  });

  it('looks up v10001 as V10001 and retries a dead event, which leaves the list', async () => {
    const [owner] = await app.api.readStore<{ nickname: string }>(
      "SELECT nickname FROM owners WHERE business_no = 'V10001'",
    );
    await go(app.host, '/system-management/operations');
    const input = 'input[placeholder="输入老板 V 号或打手 D 号"]';
    await retype(app.host, 'main', input, 'v10001');
    expect(
      await app.host.run<string>(
        'main',
        'return document.querySelector(arguments[0]).value;',
        input,
      ),
    ).toBe('V10001');
    await clickText(app.host, 'main', 'button', '查询');
    await waitForText(app.host, 'main', '资料快照');
    await waitForText(app.host, 'main', owner!.nickname);

    await clickText(app.host, 'main', '[role=tab]', '异常事件');
    const ids = await waitFor('dead events', () =>
      app.host
        .run<string[]>(
          'main',
          'return [...document.querySelectorAll("[data-event-id]")].map((r) => r.dataset.eventId);',
        )
        .then((rows) => (rows.length > 0 ? rows : undefined)),
    );
    await app.host.click('main', `[data-event-id="${ids[0]}"] button`);
    await waitForText(app.host, 'main', '重试 Outbox 事件');
    await fillDialogField(app.host, '重试原因', '下游服务已恢复，重新投递');
    await clickText(app.host, 'main', '[role=dialog] button', '确认重试');
    await dialogClosed(app.host);
    await waitForText(app.host, 'main', '事件已重新进入投递队列');
    await waitFor('the event gone from the list', () =>
      app.host
        .run<boolean>(
          'main',
          "return document.querySelector('[data-event-id=\"' + arguments[0] + '\"]') === null;",
          ids[0],
        )
        .then((gone) => (gone ? true : undefined)),
    );
  });

  it('finds a configuration change in the audit log, shows its difference and exports it', async () => {
    await go(
      app.host,
      '/system-management/configuration-domains/management?activeDomain=PAYMENT_SETTLEMENT',
    );
    await waitForText(app.host, 'main', '生效边界：影响后续充值');
    await waitFor('提现审批 open', () =>
      app.host
        .run<boolean>(
          'main',
          `if (document.querySelector('input[aria-label="最低提现金额"]')) return true;
           const el = [...document.querySelectorAll('section > button')].find((e) => e.textContent.trim().startsWith('提现审批'));
           el?.click();
           return false;`,
        )
        .then((open) => (open ? true : undefined)),
    );
    await retype(app.host, 'main', 'input[aria-label="最低提现金额"]', '15');
    await retype(app.host, 'main', 'input[placeholder^="简要说明调整原因"]', '提高最低提现门槛');
    await clickText(app.host, 'main', 'form[aria-label="保存配置修改"] button', '保存');
    await waitForText(app.host, 'main', '支付与结算配置已更新');

    await go(app.host, '/system-management/audit-logs');
    await waitForText(app.host, 'main', '条记录');
    await retype(
      app.host,
      'main',
      'input[placeholder="订单编号 / 配置域等业务编号"]',
      'PAYMENT_SETTLEMENT',
    );
    await clickText(app.host, 'main', 'button', '查询');
    await waitForText(app.host, 'main', '共 1 条记录');
    await clickText(app.host, 'main', 'table button', '查看差异');
    await waitForText(app.host, 'main', '操作审计详情');
    const table = await app.host.run<string>(
      'main',
      'return document.querySelector(\'[role=dialog] table[aria-label="字段差异"]\')?.innerText ?? "";',
    );
    expect(table).toContain('minimumWithdrawalMinor');
    expect(table).toContain('变更');
    await clickText(app.host, 'main', '[role=dialog] button', '关闭');
    await dialogClosed(app.host);

    const name = () => {
      const d = new Date();
      const two = (n: number) => String(n).padStart(2, '0');
      return `操作审计-${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}.xlsx`;
    };
    const before = name();
    await clickText(app.host, 'main', 'button', '导出 Excel');
    const dialog = await waitFor(
      'the save dialog',
      () => xdotool('search', '--onlyvisible', '--name', '^保存文件$') || undefined,
    );
    const after = name();
    xdotool('windowactivate', '--sync', dialog, 'key', 'Home');
    xdotool('type', '--delay', '20', `${app.host.dataDir}/`);
    xdotool('key', 'Return');
    const saved = await waitFor('the saved workbook', () =>
      [before, after]
        .map((n) => join(app.host.dataDir, n))
        .find((path) => existsSync(path) && readFileSync(path).length > 0),
    );
    await waitForText(app.host, 'main', '操作审计 Excel 已导出');
    const sheet = zipEntry(readFileSync(saved), 'xl/worksheets/sheet1.xml');
    expect(sheet).toContain('PAYMENT_SETTLEMENT');
    expect(await bodyText(app.host, 'main')).not.toContain('导出操作审计失败');
  });
});
