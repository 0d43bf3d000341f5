// Tour shots of the communication center: a conversation with its side panel, a ready
// attachment, the failed-send banner, the dialogs, a local draft and the module switched off.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { DevApi } from './lib/devapi';
import type { HostSession } from './lib/host';
import { sleep, waitFor } from './lib/processes';
import { clickText, devControl, waitForText } from './signInFlow';

const CENTER = '#/order-operations/communication-center';
// A 1×1 PNG: enough for an upload the server checks by its signature.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC',
  'base64',
);

export async function tourCommunication(host: HostSession, api: DevApi, out: string) {
  const shoot = async (name: string) => {
    // Painting under Xvfb lags the page by up to a second.
    await sleep(1500);
    await host.screenshot('main', join(out, name));
    console.log(`tour: ${name}`);
  };
  const settings = (body: Record<string, unknown>) =>
    devControl(api.origin, 'POST', '/dev/v1/communication/settings', body);
  const choose = (title: string) =>
    clickText(host, 'main', 'section[aria-label="会话队列"] li button span.truncate', title);

  await host.run('main', 'location.hash = arguments[0];', CENTER);
  await waitForText(host, 'main', '业务上下文看板');
  await shoot('order-operations--communication-center--conversation.png');

  // An order conversation (the super administrator may answer it) with a ready picture.
  await clickText(host, 'main', 'section[aria-label="会话队列"] [role=tab]', '订单');
  await waitForText(host, 'main', '目前钻石一，明天继续。');
  const file = join(mkdtempSync(join(tmpdir(), 'krov-tour-')), '战绩截图.png');
  writeFileSync(file, PNG);
  await host.type('main', 'input[aria-label="选择附件"]', file);
  await waitForText(host, 'main', '战绩截图.png (已就绪)', 60_000);
  await shoot('order-operations--communication-center--attachment.png');
  await host.click('main', 'button[aria-label="删除临时附件 战绩截图.png"]');

  // A send the server refuses leaves the failed message with its retry.
  await settings({ mode: 'READ_ONLY' });
  await host.type('main', 'textarea[aria-label="回复消息"]', '老板您好，今晚进度如何？\uE007');
  await waitForText(host, 'main', '原请求重试');
  await shoot('order-operations--communication-center--failed-send.png');
  await settings({ mode: 'ACTIVE' });
  await clickText(host, 'main', 'button', '放弃');

  // The transfer and close dialogs on a claimed support conversation.
  await clickText(host, 'main', 'section[aria-label="会话队列"] [role=tab]', '客服');
  await choose('退款申请进度');
  await waitForText(host, 'main', '请问现在有结果了吗？');
  await clickText(host, 'main', 'header button', '转派');
  await waitForText(host, 'main', '目标客服');
  await shoot('order-operations--communication-center--transfer.png');
  await clickText(host, 'main', '[role=dialog] button', '取消');
  await clickText(host, 'main', 'header button', '关闭');
  await waitForText(host, 'main', '结束当前沟通并归档会话，请确认用户诉求已处理完毕。');
  await shoot('order-operations--communication-center--close.png');
  await clickText(host, 'main', '[role=dialog] button', '取消');

  // A new one-to-one conversation with its target found.
  await host.click('main', 'button[aria-label="新建一对一会话"]');
  await host.type('main', 'input[aria-label="目标业务编号"]', 'v10001\uE007');
  await waitFor('the user found', () =>
    host
      .run<boolean>(
        'main',
        `return document.querySelector('[role=dialog]').innerText.includes('老板');`,
      )
      .then((found) => (found ? true : undefined)),
  );
  await shoot('order-operations--communication-center--new-direct.png');
  await clickText(host, 'main', '[role=dialog] button', '取消');

  // A local draft handed over by an order screen.
  const [order] = await api.readStore<{ document_id: string; nickname: string }>(
    `SELECT o.document_id, w.nickname FROM orders o JOIN owners w ON w.id = o.owner_id
      WHERE o.status = 'IN_PROGRESS' ORDER BY o.id LIMIT 1`,
  );
  if (order) {
    await host.run(
      'main',
      'location.hash = "#/order-operations/orders/" + arguments[0];',
      order.document_id,
    );
    await host.click('main', `button[aria-label="与${order.nickname}发起会话"]`);
    await waitForText(host, 'main', '当前仅为本地聊天窗口；发送第一条消息后才会创建会话');
    await shoot('order-operations--communication-center--draft.png');
  }

  // The module switched off: only the gate shows.
  await settings({ mode: 'DISABLED' });
  await host.click('main', 'button[aria-label="刷新通讯中心"]');
  await waitForText(host, 'main', '后端通讯模块当前为停用状态');
  await shoot('order-operations--communication-center--disabled.png');
  await settings({ mode: 'ACTIVE' });
}
