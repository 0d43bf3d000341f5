// Service packages in the real app against the demo devapi: a package created at half a yuan,
// two order fields added and the second moved up, and the refusal to delete a package that
// orders refer to.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { dialogClosed, fillDialogField as fill } from './lib/dialogs';
import { waitFor } from './lib/processes';
import { clickText, waitForText } from './signInFlow';

describe('service packages', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });
  const card = (code: string) => `[data-package-code="${code}"]`;
  const fields = () =>
    app.api.readStore<{ field_key: string; sort_order: number }>(
      `SELECT f.field_key, f.sort_order FROM package_fields f JOIN packages p ON p.id = f.package_id
       WHERE p.package_code = 'E2E_HALF' ORDER BY f.sort_order, f.id`,
    );

  it('creates a package priced at half a yuan, delisted', async () => {
    await app.host.run('main', 'location.hash = "#/product-management/packages";');
    await waitForText(app.host, 'main', '商品套餐运营中心');
    await clickText(app.host, 'main', 'button', '新增套餐');
    await fill(app.host, '套餐编码', 'e2e_half');
    await fill(app.host, '套餐名称', '半价体验');
    await fill(app.host, '套餐售价（元）', '0.5');
    await fill(app.host, '服务内容', '体验一局陪玩');
    await fill(app.host, '交付标准', '完成一局对局');
    await clickText(app.host, 'main', '[role=dialog] button', '创建套餐');
    await waitForText(app.host, 'main', '套餐已创建，默认处于下架状态');
    await dialogClosed(app.host);
    const [stored] = await app.api.readStore<{ price_minor: number; status: string }>(
      "SELECT price_minor, status FROM packages WHERE package_code = 'E2E_HALF'",
    );
    expect(stored).toEqual({ price_minor: 50, status: 'DISABLED' });
  });

  it('adds two order fields and moves the second up', async () => {
    await clickText(app.host, 'main', `${card('E2E_HALF')} button`, '管理下单字段');
    await waitForText(app.host, 'main', '半价体验 · 下单字段');
    for (const [key, label, count] of [
      ['region', '区服', 1],
      ['account', '账号', 2],
    ] as const) {
      await fill(app.host, '字段键', key);
      await fill(app.host, '字段名称', label);
      await clickText(app.host, 'main', '[role=dialog] button', '添加字段');
      await waitFor(`${count} fields stored`, async () =>
        (await fields()).length === count ? true : undefined,
      );
      await waitFor('the form emptied', async () =>
        (await app.host.run<string>('main', 'return document.body.innerText;')).includes(label)
          ? true
          : undefined,
      );
    }
    expect(await fields()).toEqual([
      { field_key: 'region', sort_order: 0 },
      { field_key: 'account', sort_order: 1 },
    ]);
    await waitFor('the second field listed', () =>
      app.host
        .run<boolean>(
          'main',
          'return document.querySelector(\'[data-field-key="account"]\') !== null;',
        )
        .then((found) => (found ? true : undefined)),
    );
    await clickText(app.host, 'main', '[data-field-key="account"] button', '上移字段');
    await waitForText(app.host, 'main', '字段顺序已更新');
    expect(await fields()).toEqual([
      { field_key: 'account', sort_order: 0 },
      { field_key: 'region', sort_order: 1 },
    ]);
    await clickText(app.host, 'main', '[role=dialog] button', '关闭');
    await dialogClosed(app.host);
  });

  it('shows the refusal to delete a package that orders refer to', async () => {
    const [used] = await app.api.readStore<{ package_code: string; orders: number }>(
      `SELECT p.package_code, COUNT(*) AS orders FROM orders o JOIN packages p ON p.id = o.package_id
       GROUP BY p.id ORDER BY p.sort_order, p.id LIMIT 1`,
    );
    await clickText(app.host, 'main', `${card(used!.package_code)} button`, '删除套餐');
    await fill(app.host, '删除原因（至少 5 个字）', '该套餐不再售卖');
    await clickText(app.host, 'main', '[role=dialog] button', '确认删除');
    await waitForText(app.host, 'main', `该套餐仍被 ${used!.orders} 个订单引用，不能删除`);
    await clickText(app.host, 'main', '[role=dialog] button', '取消');
    await dialogClosed(app.host);
  });
});
