// The quote workbench in the real app against the demo devapi: first quote from a row, a new
// version from the header by order number, and an ended quote restored by its typed id.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import { dialogClosed, fillDialogField as fill } from './lib/dialogs';
import { clickText, waitForText } from './signInFlow';

const QUOTES = '/order-operations/quotes';

interface QuoteRow extends Record<string, string | number> {
  document_id: string;
  version: number;
  status: string;
  expires_at: number;
  created_at: number;
}

async function rowShown(host: HostSession, orderNo: string): Promise<boolean> {
  return host.run<boolean>(
    'main',
    'return document.querySelector(`tr[data-order-no="${arguments[0]}"]`) !== null;',
    orderNo,
  );
}

describe('quote workbench', () => {
  const app = appAgainstDevApi({ signInAs: 'dispatcher@krov.local' });
  let orderNo = '';

  const quotes = () =>
    app.api.readStore<QuoteRow>(
      `SELECT q.document_id, q.version, q.status, q.expires_at, q.created_at FROM order_quotes q
       JOIN orders o ON o.id = q.order_id WHERE o.order_no = ? ORDER BY q.version`,
      orderNo,
    );

  it('"报价" on a row makes v1 active and takes the order out of the queue', async () => {
    const [unquoted] = await app.api.readStore<{ order_no: string }>(
      `SELECT o.order_no FROM orders o WHERE o.order_type = 'CUSTOM' AND o.status = 'PENDING_QUOTE'
         AND NOT EXISTS (SELECT 1 FROM order_quotes q WHERE q.order_id = o.id)
       ORDER BY o.created_at, o.id LIMIT 1`,
    );
    orderNo = unquoted!.order_no;
    await app.host.run('main', 'location.hash = "#" + arguments[0];', QUOTES);
    await waitForText(app.host, 'main', '个待报价订单');
    await waitFor('the order in the queue', async () =>
      (await rowShown(app.host, orderNo)) ? true : undefined,
    );
    await clickText(app.host, 'main', `tr[data-order-no="${orderNo}"] button`, '报价');
    await waitForText(app.host, 'main', '提交首次报价');
    await fill(app.host, '报价金额（元）', '128.50');
    await fill(app.host, '报价说明', '巅峰赛冲分，按局数报价');
    await clickText(app.host, 'main', '[role=dialog] button', '确认提交');
    await waitForText(app.host, 'main', '报价操作已提交');
    await dialogClosed(app.host);

    expect((await quotes()).map((q) => [q.version, q.status])).toEqual([[1, 'ACTIVE']]);
    const [order] = await app.api.readStore<{ status: string; amount_minor: number }>(
      'SELECT status, amount_minor FROM orders WHERE order_no = ?',
      orderNo,
    );
    expect(order).toEqual({ status: 'PENDING_OWNER_CONFIRMATION', amount_minor: 12850 });
    await waitFor('the row gone', async () =>
      (await rowShown(app.host, orderNo)) ? undefined : true,
    );
  });

  it('"重新报价" from the header by order number supersedes v1 with v2', async () => {
    await clickText(app.host, 'main', 'button', '重新报价');
    await fill(app.host, '订单编号', orderNo.toLowerCase());
    await clickText(app.host, 'main', '[role=dialog] button', '读取订单上下文');
    await waitForText(app.host, 'main', `${orderNo} · `);
    await fill(app.host, '报价金额（元）', '150');
    await fill(app.host, '报价说明', '老板追加一局');
    await fill(app.host, '调整原因', '老板追加了局数');
    await clickText(app.host, 'main', '[role=dialog] button', '确认提交');
    await waitForText(app.host, 'main', '报价操作已提交');
    await dialogClosed(app.host);
    expect((await quotes()).map((q) => [q.version, q.status])).toEqual([
      [1, 'SUPERSEDED'],
      [2, 'ACTIVE'],
    ]);
  });

  it('"恢复报价" with a typed ended id makes a new version valid for 30 minutes', async () => {
    const [first] = await quotes();
    await clickText(app.host, 'main', 'button', '恢复报价');
    await fill(app.host, '订单编号', orderNo);
    await clickText(app.host, 'main', '[role=dialog] button', '读取订单上下文');
    await waitForText(app.host, 'main', '当前报价：');
    // The current quote is never offered: the ended one is typed in.
    await fill(app.host, '终态报价资源标识（受限手工回填）', first!.document_id);
    await fill(app.host, '操作原因', '老板要求按首轮价格');
    await clickText(app.host, 'main', '[role=dialog] button', '确认提交');
    await waitForText(app.host, 'main', '已生成新的报价版本');
    await dialogClosed(app.host);
    const chain = await quotes();
    expect(chain.map((q) => [q.version, q.status])).toEqual([
      [1, 'SUPERSEDED'],
      [2, 'SUPERSEDED'],
      [3, 'ACTIVE'],
    ]);
    expect(chain[2]!.expires_at - chain[2]!.created_at).toBe(30 * 60 * 1000);
  });

  it('a row whose last quote ended offers it, preselected, as the version to restore', async () => {
    const [ended] = await app.api.readStore<{ order_no: string; quote_no: string }>(
      `SELECT o.order_no, q.quote_no FROM orders o JOIN order_quotes q ON q.order_id = o.id
       WHERE o.status = 'PENDING_QUOTE' AND q.status = 'EXPIRED'
         AND q.version = (SELECT MAX(version) FROM order_quotes WHERE order_id = o.id)
       ORDER BY o.id LIMIT 1`,
    );
    await waitFor('the order in the queue', async () =>
      (await rowShown(app.host, ended!.order_no)) ? true : undefined,
    );
    await clickText(app.host, 'main', 'button', `恢复订单 ${ended!.order_no} 的历史报价`);
    await waitForText(app.host, 'main', '选择终态报价版本');
    await waitForText(app.host, 'main', `${ended!.quote_no} · v`);
    const reading = await app.host.run<boolean>(
      'main',
      'return document.body.innerText.includes("正在读取订单状态、最新版本和当前报价…");',
    );
    expect(reading).toBe(false);
    await clickText(app.host, 'main', '[role=dialog] button', '取消');
    await dialogClosed(app.host);
  });
});
