// The order workbench and order detail in the real app against the demo devapi.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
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
  waitForText,
  waitVisible,
} from './signInFlow';

async function open(host: HostSession, path: string) {
  await host.run('main', 'location.hash = "#" + arguments[0];', path);
}

/** Order numbers of the rows the table shows once it has rows. */
async function rowOrderNumbers(host: HostSession): Promise<string[]> {
  return waitFor('order rows', () =>
    host
      .run<string[]>(
        'main',
        `return [...document.querySelectorAll('table[aria-label="订单列表"] tbody tr[data-order-no]')]
           .map((row) => row.dataset.orderNo);`,
      )
      .then((rows) => (rows.length > 0 ? rows : undefined)),
  );
}

async function rowStatuses(host: HostSession): Promise<string[]> {
  return host.run<string[]>(
    'main',
    `return [...document.querySelectorAll('table[aria-label="订单列表"] tbody tr [data-status]')]
       .map((badge) => badge.dataset.status);`,
  );
}

/** Waits until the table shows rows and every one is in `status` (older rows stay until then). */
async function waitForRowsIn(host: HostSession, status: string): Promise<void> {
  await waitFor(`rows in ${status}`, async () => {
    const statuses = await rowStatuses(host);
    return statuses.length > 0 && statuses.every((s) => s === status) ? true : undefined;
  });
}

async function footerTotal(host: HostSession): Promise<number> {
  const text = await bodyText(host, 'main');
  const match = /共 (\d+) 个订单/.exec(text);
  return match ? Number(match[1]) : -1;
}

function xdotool(...args: string[]): string {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

/** "订单管理-YYYY-MM-DD.xlsx" for the local date of `at`. */
function exportName(at: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `订单管理-${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}.xlsx`;
}

/** Entry names from a zip archive's central directory (throws when it has none). */
function zipEntries(zip: Buffer): string[] {
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0) throw new Error('no end of central directory record');
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const names: string[] = [];
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== 0x02014b50) throw new Error(`bad central directory entry ${i}`);
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    names.push(zip.toString('utf8', at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return names;
}

describe('order workbench and detail', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  it('lists orders and pages through them', async () => {
    await open(app.host, '/order-operations/orders');
    await waitForText(app.host, 'main', '订单管理');
    const first = await rowOrderNumbers(app.host);
    expect(first.length).toBe(20);
    expect(await footerTotal(app.host)).toBeGreaterThan(20);
    await clickText(app.host, 'main', 'button', '下一页');
    await waitFor('page 2', async () => {
      const rows = await rowOrderNumbers(app.host);
      return rows[0] !== first[0] ? true : undefined;
    });
    await waitForText(app.host, 'main', '2 /');
  });

  it('filters by status through a deep link, the status select and the order number field', async () => {
    await open(app.host, '/order-operations/orders?status=IN_PROGRESS');
    await waitForRowsIn(app.host, 'IN_PROGRESS');
    await open(app.host, '/order-operations/orders');
    await rowOrderNumbers(app.host);
    // The status select offers the dictionary's labels; "查询" applies the choice.
    await app.host.click('main', '[role=combobox][aria-label="订单状态"]');
    await app.host.type('main', '[role=searchbox][aria-label="搜索选项"]', '待开始');
    await waitFor('the option', () =>
      app.host
        .run<boolean>(
          'main',
          `const option = [...document.querySelectorAll('[role=option]')]
             .find((o) => o.textContent.trim().startsWith('待开始'));
           option?.setAttribute('data-e2e', 'status-option');
           return !!option;`,
        )
        .then((found) => (found ? true : undefined)),
    );
    await app.host.click('main', '[data-e2e="status-option"]');
    await clickText(app.host, 'main', 'button', '查询');
    await waitForRowsIn(app.host, 'WAITING_START');
    await clickText(app.host, 'main', 'button', '重置');
    await app.host.click('main', 'input[placeholder="输入订单编号或标题"]');
    await retype(app.host, 'main', 'input[placeholder="输入订单编号或标题"]', 'KR');
    await clickText(app.host, 'main', 'button', '查询');
    await rowOrderNumbers(app.host);
  });

  it('filters by a creation-time range picked in the calendar', async () => {
    await open(app.host, '/order-operations/orders');
    await rowOrderNumbers(app.host);
    const all = await footerTotal(app.host);
    // Local days of the app: ten to five days back, where the demo orders lie.
    const range = await app.host.run<{
      start: number[];
      end: number[];
      fromMs: number;
      toMs: number;
    }>(
      'main',
      `const day = (back) => { const d = new Date(); d.setDate(d.getDate() - back); return d; };
       const s = day(10), e = day(5);
       return {
         start: [s.getFullYear(), s.getMonth() + 1, s.getDate()],
         end: [e.getFullYear(), e.getMonth() + 1, e.getDate()],
         fromMs: new Date(s.getFullYear(), s.getMonth(), s.getDate(), 0, 0).getTime(),
         toMs: new Date(e.getFullYear(), e.getMonth(), e.getDate(), 23, 59).getTime(),
       };`,
    );
    const [{ expected } = { expected: -1 }] = await app.api.readStore<{ expected: number }>(
      'SELECT COUNT(*) AS expected FROM orders WHERE created_at >= ? AND created_at <= ?',
      range.fromMs,
      range.toMs,
    );
    expect(expected).toBeGreaterThan(0);
    expect(expected).toBeLessThan(all);

    const shownMonth = () =>
      app.host.run<number>(
        'main',
        `const m = /(\\d+)年(\\d+)月/.exec(document.querySelector('[role=grid]').getAttribute('aria-label'));
         return Number(m[1]) * 12 + Number(m[2]);`,
      );
    const pickDay = async (date: number[]) => {
      const [year = 0, month = 0, day = 0] = date;
      const shown = await shownMonth();
      if (shown > year * 12 + month) await app.host.click('main', 'button[aria-label="上个月"]');
      if (shown < year * 12 + month) await app.host.click('main', 'button[aria-label="下个月"]');
      await app.host.click('main', `[role=grid] button[aria-label="${year}年${month}月${day}日"]`);
    };
    await clickText(app.host, 'main', 'button', '选择开始与结束日期时间');
    await pickDay(range.start);
    await pickDay(range.end);
    await clickText(app.host, 'main', 'button', '完成');
    await clickText(app.host, 'main', 'button', '查询');
    await waitFor(`${expected} orders in the range`, async () =>
      (await footerTotal(app.host)) === expected ? true : undefined,
    );

    await clickText(app.host, 'main', 'button', '重置');
    await waitFor('all orders again', async () =>
      (await footerTotal(app.host)) === all ? true : undefined,
    );
  });

  it('opens the owner deep link with a trimmed owner number', async () => {
    await open(app.host, '/order-operations/orders?status=COMPLETED');
    await waitForRowsIn(app.host, 'COMPLETED');
    const ownerNo = await app.host.run<string>(
      'main',
      `const row = document.querySelector('table[aria-label="订单列表"] tbody tr[data-order-no]');
       return /V\\d{5,}/.exec(row.innerText)[0];`,
    );
    await open(app.host, `/order-operations/orders?ownerNo=%20${ownerNo}%20&status=COMPLETED`);
    await waitFor("the owner's completed orders", async () => {
      const rows = await app.host.run<string[]>(
        'main',
        `return [...document.querySelectorAll('table[aria-label="订单列表"] tbody tr[data-order-no]')]
           .map((row) => row.innerText);`,
      );
      const statuses = await rowStatuses(app.host);
      return rows.length > 0 &&
        rows.every((text) => text.includes(ownerNo)) &&
        statuses.every((s) => s === 'COMPLETED')
        ? true
        : undefined;
    });
    const shownOwnerNo = await app.host.run<string>(
      'main',
      'return document.querySelector(\'input[placeholder="输入 V 开头老板编号"]\').value;',
    );
    expect(shownOwnerNo).toBe(ownerNo);
  });

  it('shows every section of a detail, reveals a sensitive value and previews evidence', async () => {
    await open(app.host, '/order-operations/orders?status=PLATFORM_REVIEW');
    await waitForRowsIn(app.host, 'PLATFORM_REVIEW');
    const [orderNo] = await rowOrderNumbers(app.host);
    await clickText(app.host, 'main', 'button', `查看订单 ${orderNo} 详情`);
    await waitForText(app.host, 'main', '订单详情');
    for (const title of [
      '下单老板',
      '订单金额',
      '商品与服务',
      '需求明细',
      '下单资料',
      '派单与改派历史',
      '验收与售后摘要',
      '最近履约动态',
      '最近完工申请',
      '参与打手',
      '分成结算预览',
      '状态流转时间线',
    ]) {
      await waitForText(app.host, 'main', title);
    }

    await clickText(app.host, 'main', 'button', '查看敏感信息');
    await waitForText(app.host, 'main', '查看敏感资料');
    await app.host.type('main', '[role=dialog] textarea', '核对老板账号以便处理投诉');
    await clickText(app.host, 'main', '[role=dialog] button', '确认查看');
    await waitForText(app.host, 'main', '敏感内容，请勿传播或截图');
    const revealed = await app.host.run<string>(
      'main',
      'return document.querySelector("[data-testid=revealed-value]")?.textContent ?? "";',
    );
    expect(revealed).not.toContain('••••');
    await clickText(app.host, 'main', '[role=dialog] button', '关闭并清除');

    // The reveal is in the devapi's audit log, with who and why but never the value.
    const audit = (
      await app.api.readStore<{ reason: string }>(
        'SELECT reason FROM audit_logs WHERE action = ?',
        'ORDER_SENSITIVE_VALUE_REVEALED',
      )
    )
      .map((row) => row.reason)
      .join('\n');
    expect(audit).toContain('核对老板账号以便处理投诉');
    expect(audit).not.toContain(revealed);

    await waitForText(app.host, 'main', '图片已就绪');
    await app.host.click('main', 'button[aria-label^="查看完工凭证"][aria-label$="原图"]');
    await waitForText(app.host, 'main', '正在查看：');
    await waitFor('the image is drawn', () =>
      app.host
        .run<boolean>(
          'main',
          `const img = [...document.querySelectorAll('[aria-label="文件预览"] img')].pop();
           return !!img && img.complete && img.naturalWidth > 0;`,
        )
        .then((ok) => (ok ? true : undefined)),
    );
    await app.host.click('main', 'button[aria-label^="查看完工凭证 BF"]:not([aria-label$="原图"])');
    await waitFor('the video can play', () =>
      app.host
        .run<boolean>(
          'main',
          `const video = document.querySelector('[aria-label="文件预览"] video');
           return !!video && video.src.includes('/kr-esports-files/') && video.readyState >= 1;`,
        )
        .then((ok) => (ok ? true : undefined)),
    );
  });
  it('exports the all-orders view to an xlsx saved where the operator says', async () => {
    await open(app.host, '/order-operations/orders');
    await rowOrderNumbers(app.host);
    const before = exportName(new Date());
    await clickText(app.host, 'main', 'button', '导出 Excel');
    const dialog = await waitFor(
      'the save dialog',
      () => xdotool('search', '--onlyvisible', '--name', '^保存文件$') || undefined,
    );
    const after = exportName(new Date());
    // Keep the suggested name and put the data folder in front of it.
    xdotool('windowactivate', '--sync', dialog, 'key', 'Home');
    xdotool('type', '--delay', '20', `${app.host.dataDir}/`);
    xdotool('key', 'Return');
    const saved = await waitFor('the saved workbook', () =>
      [before, after]
        .map((name) => join(app.host.dataDir, name))
        .find((path) => existsSync(path) && readFileSync(path).length > 0),
    );
    await waitForText(app.host, 'main', '订单 Excel 已导出');
    const workbook = readFileSync(saved);
    expect(workbook.subarray(0, 2).toString('latin1')).toBe('PK');
    expect(zipEntries(workbook)).toEqual(
      expect.arrayContaining(['[Content_Types].xml', 'xl/workbook.xml']),
    );
  });
});

// The administrator hands the app over to an operator who may only dispatch: the all-orders
// route sends that operator to the pending tab, also when opened again at once.
describe('order workbench for an operator who may only dispatch', () => {
  const app = appAgainstDevApi();

  it('sends an operator who may only dispatch from all orders to the pending tab', async () => {
    const email = 'dispatch-only@krov.local';
    const created = await devControl<{ permissions: string[] }>(
      app.api.origin,
      'POST',
      '/dev/v1/admins',
      {
        email,
        password: DEMO_PASSWORD,
        permissionCodes: ['assignment.manage'],
      },
    );
    expect(created.permissions).toEqual(['assignment.manage']);

    await signIn(app.host, 'admin@krov.local', DEMO_PASSWORD);
    await waitVisible(app.host, 'main');
    await open(app.host, '/order-operations/orders');
    await waitForText(app.host, 'main', '导出 Excel');
    await signOut(app.host);

    await signIn(app.host, email, DEMO_PASSWORD);
    await waitVisible(app.host, 'main');
    await open(app.host, '/order-operations/orders');
    let hash = '';
    await waitFor('the pending tab', async () => {
      hash = await app.host.run<string>('main', 'return location.hash;');
      return hash.startsWith('#/order-operations/orders/views/pending') ? true : undefined;
    }).catch(async (error: unknown) => {
      const shown = (await bodyText(app.host, 'main')).replace(/\s+/g, ' ').slice(0, 400);
      throw new Error(`${String(error)}; at ${hash} the main window shows: ${shown}`);
    });
    await waitForText(app.host, 'main', '待派单');
    expect(await bodyText(app.host, 'main')).not.toContain('导出 Excel');
  });
});
