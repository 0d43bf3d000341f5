// Dictionary administration in the real app against the demo devapi: a relabelled item shows in
// an order detail at once, a saved order stores 0, 10, 20, …, and a code-locked dictionary offers
// no change at all.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { dialogField } from './lib/dialogs';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import { bodyText, clickText, retype, waitForText } from './signInFlow';

const DICTIONARIES = '/system-management/dictionaries';

const go = (host: HostSession, path: string) =>
  host.run('main', 'location.hash = "#" + arguments[0];', path);

/** Filters the list by `code` and opens that dictionary. */
async function openDictionary(host: HostSession, code: string) {
  await go(host, DICTIONARIES);
  await waitForText(host, 'main', '字典列表');
  await retype(host, 'main', '#dictionaries-keyword', code);
  await clickText(host, 'main', 'button', '执行查询');
  // Other codes may contain this one (ORDER_STATUS is inside PAYMENT_ORDER_STATUS).
  await waitFor(`${code} listed with matching codes only`, () =>
    host
      .run<boolean>(
        'main',
        `const codes = [...document.querySelectorAll("[data-dictionary-code]")]
           .map((e) => e.getAttribute("data-dictionary-code"));
         return codes.includes(arguments[0]) && codes.every((c) => c.includes(arguments[0]));`,
        code,
      )
      .then((ok) => (ok ? true : undefined)),
  );
  await host.click('main', `[data-dictionary-code="${code}"]`);
  await waitForText(host, 'main', code);
}

const buttonNames = (host: HostSession) =>
  host.run<string[]>(
    'main',
    `return [...document.querySelectorAll('main button, [role=main] button, section button')]
       .map((b) => b.getAttribute('aria-label') || b.textContent.trim());`,
  );

describe('dictionary administration', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  it('relabels a note type and an order detail shows the new label without signing in again', async () => {
    const { host, api } = app;
    await openDictionary(host, 'ORDER_NOTE_TYPE');
    await host.click('main', 'button[aria-label="编辑字典项 客服记录"]');
    await waitForText(host, 'main', '编辑字典项 · 客服记录');
    await retype(host, 'main', await dialogField(host, '中文名称'), '客服跟进记录');
    await host.type('main', await dialogField(host, '变更原因'), '统一客服记录的叫法');
    await clickText(host, 'main', '[role=dialog] button', '保存字典项');
    await waitForText(host, 'main', '字典项信息已更新');

    const [note] = await api.readStore<{ document_id: string }>(
      `SELECT o.document_id FROM order_notes n JOIN orders o ON o.id = n.order_id
       WHERE n.note_type = 'CUSTOMER_SERVICE' ORDER BY o.id LIMIT 1`,
    );
    await go(host, `/order-operations/orders/${note!.document_id}`);
    await waitForText(host, 'main', '客服跟进记录');
  });

  it('saves a moved item as 0, 10, 20, … and refuses to leave an unsaved order', async () => {
    const { host, api } = app;
    await openDictionary(host, 'ORDER_NOTE_TYPE');
    await host.click('main', 'button[aria-label="下移 内部备注"]');
    await waitForText(host, 'main', '字典项顺序已调整（未保存）');
    await clickText(host, 'main', 'button', '刷新字典列表与详情');
    await waitForText(host, 'main', '请先保存或撤销当前字典项排序，再刷新数据');
    await host.type('main', 'input[aria-label="排序变更原因"]', '派单说明更常用，排在最前');
    await host.click('main', 'button[aria-label="保存字典项顺序"]');
    await waitForText(host, 'main', '字典项排序已保存，版本号已同步更新');
    const rows = await api.readStore<{ value: string; sort_order: number }>(
      "SELECT value, sort_order FROM dictionary_items WHERE code = 'ORDER_NOTE_TYPE' ORDER BY sort_order",
    );
    expect(rows).toEqual([
      { value: 'DISPATCH', sort_order: 0 },
      { value: 'INTERNAL', sort_order: 10 },
      { value: 'CUSTOMER_SERVICE', sort_order: 20 },
      { value: 'RISK', sort_order: 30 },
    ]);
  });

  it('shows a code-locked dictionary without any edit, add, toggle or move control', async () => {
    const { host } = app;
    await openDictionary(host, 'ORDER_STATUS');
    await waitForText(host, 'main', '代码锁定字典：');
    expect(await bodyText(host, 'main')).toContain('只读锁定');
    const names = await buttonNames(host);
    for (const forbidden of ['编辑字典定义', '新增字典项', '停用', '启用']) {
      expect(names).not.toContain(forbidden);
    }
    expect(names.some((n) => n.startsWith('上移 ') || n.startsWith('下移 '))).toBe(false);
    expect(names.some((n) => n.startsWith('编辑字典项 '))).toBe(false);
  });
});
