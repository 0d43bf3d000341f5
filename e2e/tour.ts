// `make tour`: signs in as the super administrator and saves a screenshot of the sign-in window
// and of every main-window route that renders, into <build>/tour/.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ROUTES } from '../client/core/shell/routeTable';
import { startDevApi } from './lib/devapi';
import { chooseInDialog } from './lib/dialogs';
import { launchHost } from './lib/host';
import { buildDir, sleep, waitFor } from './lib/processes';
import {
  clickText,
  DEMO_PASSWORD,
  signIn,
  waitForHome,
  waitForSignInForm,
  waitForText,
} from './signInFlow';

/** "/order-operations/orders/views/pending" → "order-operations--orders--views--pending.png" */
const fileName = (path: string) => `${path.replace(/^\//, '').replaceAll('/', '--') || 'root'}.png`;

async function main(): Promise<void> {
  const out = join(buildDir(), 'tour');
  mkdirSync(out, { recursive: true });
  const api = await startDevApi();
  const host = await launchHost({ args: api.hostArgs });
  try {
    await host.mapWindows();
    await waitForSignInForm(host);
    await host.screenshot('login', join(out, 'login.png'));
    console.log('tour: login.png');

    await signIn(host, 'admin@krov.local', DEMO_PASSWORD);
    await waitForHome(host);

    // Routes with path parameters need a record of a screen's own choosing: left to that screen.
    for (const route of ROUTES.filter((r) => !r.path.includes(':'))) {
      await host.run('main', 'location.hash = "#" + arguments[0];', route.path);
      await waitFor(`${route.path} drawn`, () =>
        host
          .run<boolean>(
            'main',
            `return location.hash === "#" + arguments[0] &&
               !document.body.innerText.includes("页面加载中…") &&
               document.querySelector("main") !== null;`,
            route.path,
          )
          .then((drawn) => (drawn ? true : undefined)),
      );
      // Let the screen's first reads land before the picture is taken.
      await sleep(1500);
      await host.screenshot('main', join(out, fileName(route.path)));
      console.log(`tour: ${fileName(route.path)}`);
    }

    // One order detail, reached the way an operator does: from the first row of the list.
    await host.run('main', 'location.hash = "#/order-operations/orders";');
    const detailButton = 'table[aria-label="订单列表"] tbody button[title="查看详情"]';
    await waitFor('an order row', () =>
      host
        .run<boolean>('main', 'return document.querySelector(arguments[0]) !== null;', detailButton)
        .then((found) => (found ? true : undefined)),
    );
    await host.click('main', detailButton);
    await waitForText(host, 'main', '状态流转时间线');
    await sleep(1500);
    await host.screenshot('main', join(out, 'order-operations--orders--detail.png'));
    console.log('tour: order-operations--orders--detail.png');

    // The quote dialogs: a first quote, a restore offering the order's ended quote, and a
    // restore where the current quote leaves only the typed id.
    const shootDialog = async (name: string, ready: string) => {
      await waitForText(host, 'main', ready);
      await sleep(1500);
      await host.screenshot('main', join(out, name));
      console.log(`tour: ${name}`);
      await clickText(host, 'main', '[role=dialog] button', '取消');
    };
    const [expired] = await api.readStore<{ order_no: string; quote_no: string }>(
      `SELECT o.order_no, q.quote_no FROM orders o JOIN order_quotes q ON q.order_id = o.id
       WHERE o.status = 'PENDING_QUOTE' AND q.status = 'EXPIRED'
         AND q.version = (SELECT MAX(version) FROM order_quotes WHERE order_id = o.id)
       ORDER BY o.id LIMIT 1`,
    );
    const [offered] = await api.readStore<{ order_no: string }>(
      `SELECT o.order_no FROM orders o JOIN order_quotes q ON q.order_id = o.id
       WHERE o.status = 'PENDING_OWNER_CONFIRMATION' AND q.status = 'ACTIVE' ORDER BY o.id LIMIT 1`,
    );
    await host.run('main', 'location.hash = "#/order-operations/quotes";');
    await waitForText(host, 'main', expired!.order_no);
    await clickText(host, 'main', `tr[data-order-no="${expired!.order_no}"] button`, '报价');
    await shootDialog('order-operations--quotes--submit.png', '报价金额（元）');
    await clickText(host, 'main', 'button', `恢复订单 ${expired!.order_no} 的历史报价`);
    await shootDialog(
      'order-operations--quotes--restore-candidate.png',
      `${expired!.quote_no} · v`,
    );
    await clickText(host, 'main', 'button', '恢复报价');
    await host.type('main', '[role=dialog] input[placeholder="输入订单编号"]', offered!.order_no);
    await clickText(host, 'main', '[role=dialog] button', '读取订单上下文');
    await shootDialog('order-operations--quotes--restore-manual.png', '当前报价：');

    // The review dialogs: the three moderations, the period reset with a read order, and an
    // appeal decision upholding with a new rating.
    const reviewOf = async (status: string) =>
      (
        await api.readStore<{ document_id: string }>(
          `SELECT document_id FROM reviews WHERE status = ? ORDER BY submitted_at DESC LIMIT 1`,
          status,
        )
      )[0]!.document_id;
    const visible = await reviewOf('VISIBLE');
    const hidden = await reviewOf('HIDDEN');
    await host.run('main', 'location.hash = "#/order-operations/reviews/list";');
    await waitForText(host, 'main', '条评价');
    await clickText(host, 'main', `tr[data-review-id="${visible}"] button`, '隐藏评价');
    await shootDialog('order-operations--reviews--hide.png', '列表快照版本');
    await clickText(host, 'main', `tr[data-review-id="${hidden}"] button`, '恢复评价');
    await shootDialog('order-operations--reviews--restore.png', '列表快照版本');
    await clickText(host, 'main', `tr[data-review-id="${visible}"] button`, '软删除评价');
    await shootDialog('order-operations--reviews--delete.png', '列表快照版本');
    const [unreviewed] = await api.readStore<{ order_no: string }>(
      `SELECT o.order_no FROM orders o WHERE o.status = 'COMPLETED' AND o.order_no NOT LIKE 'KB%'
         AND NOT EXISTS (SELECT 1 FROM reviews r WHERE r.order_id = o.id) ORDER BY o.id LIMIT 1`,
    );
    await clickText(host, 'main', 'button', '重置评价期限');
    await host.type(
      'main',
      '[role=dialog] input[placeholder="输入订单编号后读取最新订单"]',
      unreviewed!.order_no,
    );
    await clickText(host, 'main', '[role=dialog] button', '读取');
    await shootDialog('order-operations--reviews--reset.png', '尚未评价');
    const [pending] = await api.readStore<{ document_id: string }>(
      `SELECT document_id FROM review_appeals WHERE status = 'PENDING'
         AND expected_action = 'MODIFY_RATING' ORDER BY submitted_at LIMIT 1`,
    );
    await host.run('main', 'location.hash = "#/order-operations/reviews/appeals";');
    await waitForText(host, 'main', '个申诉');
    await clickText(
      host,
      'main',
      `tr[data-appeal-id="${pending!.document_id}"] button`,
      '处理申诉',
    );
    await chooseInDialog(host, '处理结论', '支持申诉');
    await shootDialog('order-operations--reviews--appeal-decision.png', '处理后星级');

    // The command palette, opened with Ctrl+K and a pinyin query.
    await host.type('main', 'button[aria-label^="搜索页面与订单"]', '\uE009k\uE000');
    await waitFor('the palette field focused', () =>
      host
        .run<boolean>('main', 'return document.activeElement?.matches("[cmdk-input]") ?? false;')
        .then((focused) => (focused ? true : undefined)),
    );
    await host.type('main', '[cmdk-input]', 'js');
    await waitFor('the filtered palette', () =>
      host
        .run<string | null>(
          'main',
          'return document.querySelector("[cmdk-item][aria-selected=true]")?.textContent ?? null;',
        )
        .then((text) => (text?.startsWith('结算') ? true : undefined)),
    );
    // Painting under Xvfb lags the page by up to a second.
    await sleep(1500);
    await host.screenshot('main', join(out, 'command-palette.png'));
    console.log('tour: command-palette.png');
  } finally {
    await host.close();
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
