// The communication center in the real app against the demo devapi: claim and answer a support
// conversation, live and gap-filled messages, an image through the upload relay, a one-to-one
// conversation started from an order, transfer and close, and reads reaching the store.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import { clickText, devControl, waitForText } from './signInFlow';

const CENTER = '/order-operations/communication-center';
const BOX = 'textarea[aria-label="回复消息"]';

async function open(host: HostSession, path: string) {
  await host.run('main', 'location.hash = "#" + arguments[0];', path);
}

function xdotool(...args: string[]): string {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

/** A small real PNG (a red square) so the web view can draw it. */
function pngFile(): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes: Buffer) => {
    let c = 0xffffffff;
    for (const b of bytes) c = (crcTable[(c ^ b) & 0xff] as number) ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const size = 16;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;
  header[9] = 2;
  const rows = Buffer.concat(
    Array.from({ length: size }, () =>
      Buffer.concat([Buffer.from([0]), Buffer.alloc(size * 3, Buffer.from([220, 40, 40]))]),
    ),
  );
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Clicks the queue item whose title is `title`. */
async function chooseConversation(host: HostSession, title: string) {
  await clickText(host, 'main', 'section[aria-label="会话队列"] li button span.truncate', title);
}

async function send(host: HostSession, text: string) {
  await waitFor('the reply box enabled', () =>
    host
      .run<boolean>('main', `return !document.querySelector(arguments[0]).disabled;`, BOX)
      .then((ok) => (ok ? true : undefined)),
  );
  // WebDriver's Enter key: the composer sends on Enter.
  await host.type('main', BOX, `${text}\uE007`);
}

describe('communication center against the demo service', () => {
  const app = appAgainstDevApi({ signInAs: 'support@krov.local' });
  let supportId = '';

  const conversationBySubject = async (subject: string) => {
    const [row] = await app.api.readStore<{ id: number; document_id: string }>(
      'SELECT id, document_id FROM conversations WHERE subject = ?',
      subject,
    );
    if (!row) throw new Error(`no conversation ${subject}`);
    return row;
  };

  it('claims a support conversation and answers it; the store holds the admin message', async () => {
    await open(app.host, CENTER);
    await waitForText(
      app.host,
      'main',
      '统一处理订单、客服咨询及后台主动发起的老板/打手一对一会话',
    );
    await waitForText(app.host, 'main', '实时已连接', 60_000);
    await chooseConversation(app.host, '代练进度咨询');
    await waitForText(app.host, 'main', '今晚能开始吗？周末我要自己打比赛。');
    await clickText(app.host, 'main', 'button', '认领');
    await waitForText(app.host, 'main', '客服会话已认领');
    await send(app.host, '您好，已为您加急安排打手，今晚八点前上号。');
    const conversation = await conversationBySubject('代练进度咨询');
    supportId = conversation.document_id;
    const stored = await waitFor('the message in the store', async () => {
      const [row] = await app.api.readStore<{ client_message_id: string; sender_type: string }>(
        'SELECT client_message_id, sender_type FROM conversation_messages WHERE conversation_id = ? AND text = ?',
        conversation.id,
        '您好，已为您加急安排打手，今晚八点前上号。',
      );
      return row;
    });
    expect(stored.sender_type).toBe('ADMIN');
    expect(stored.client_message_id).toMatch(/^admin:[0-9a-f-]{36}$/);
  });

  it('shows an owner message live and fills the gap a withheld event leaves', async () => {
    const path = `/dev/v1/communication/conversations/${supportId}/party-messages`;
    await devControl(app.api.origin, 'POST', path, { party: 'OWNER', text: '好的，辛苦了！' });
    await waitForText(app.host, 'main', '好的，辛苦了！');
    await devControl(app.api.origin, 'POST', path, {
      party: 'OWNER',
      text: '这条消息的推送丢了',
      withholdEvent: true,
    });
    await devControl(app.api.origin, 'POST', path, {
      party: 'OWNER',
      text: '再补充一句：用我的小号',
    });
    await waitForText(app.host, 'main', '再补充一句：用我的小号');
    await waitForText(app.host, 'main', '这条消息的推送丢了');
    const text = await app.host.run<string>(
      'main',
      `return document.querySelector('ol[aria-label="消息记录"]').innerText;`,
    );
    expect(text.indexOf('这条消息的推送丢了')).toBeGreaterThan(-1);
    expect(text.indexOf('这条消息的推送丢了')).toBeLessThan(text.indexOf('再补充一句：用我的小号'));
  });

  it('shows a message sent while the socket was down once it reconnects', async () => {
    await devControl(app.api.origin, 'POST', '/dev/v1/realtime/drop', {});
    await devControl(
      app.api.origin,
      'POST',
      `/dev/v1/communication/conversations/${supportId}/party-messages`,
      { party: 'OWNER', text: '断线期间发来的消息' },
    );
    await waitForText(app.host, 'main', '断线期间发来的消息', 60_000);
  });

  it('sends an image through the relay, previews it and saves the same bytes', async () => {
    const bytes = pngFile();
    const file = join(mkdtempSync(join(tmpdir(), 'krov-chat-')), '进度截图.png');
    writeFileSync(file, bytes);
    await app.host.type('main', 'input[aria-label="选择附件"]', file);
    await waitForText(app.host, 'main', '进度截图.png (已就绪)', 60_000);
    await clickText(app.host, 'main', 'button', '发送');
    await waitFor('the image inline', () =>
      app.host
        .run<boolean>(
          'main',
          `return [...document.querySelectorAll('ol[aria-label="消息记录"] img[alt="进度截图.png"]')]
             .some((img) => img.complete && img.naturalWidth > 0);`,
        )
        .then((ok) => (ok ? true : undefined)),
    );
    await app.host.click('main', 'button[aria-label="查看进度截图.png"]');
    await waitForText(app.host, 'main', '图片文件');
    await clickText(app.host, 'main', '[role=dialog] button', '下载原文件');
    const saveDialog = await waitFor(
      'the save dialog',
      () => xdotool('search', '--onlyvisible', '--name', '^保存文件$') || undefined,
    );
    const before = new Set(readdirSync(app.host.dataDir));
    xdotool('windowactivate', '--sync', saveDialog, 'key', 'Home');
    xdotool('type', '--delay', '20', `${app.host.dataDir}/`);
    xdotool('key', 'Return');
    const saved = await waitFor('the saved image', () => {
      const name = readdirSync(app.host.dataDir).find((entry) => !before.has(entry));
      const path = name ? join(app.host.dataDir, name) : '';
      return path && readFileSync(path).length === bytes.length ? path : undefined;
    });
    expect(readFileSync(saved).equals(bytes)).toBe(true);
    await clickText(app.host, 'main', '[role=dialog] button', '关闭预览');
  });

  it('the read position in the store rises after viewing the end', async () => {
    const conversation = await conversationBySubject('代练进度咨询');
    await waitFor('the read position', async () => {
      const [row] = await app.api.readStore<{ latest: number; read: number }>(
        `SELECT c.latest_sequence AS latest, r.read_sequence AS read FROM conversations c
           JOIN conversation_reads r ON r.conversation_id = c.id
           JOIN admin_users a ON a.id = r.user_id AND a.email = 'support@krov.local'
          WHERE c.id = ?`,
        conversation.id,
      );
      return row && row.read === row.latest ? true : undefined;
    });
  });

  it('transfers and then closes a conversation with a reason', async () => {
    await chooseConversation(app.host, '结算到账时间');
    await waitForText(app.host, 'main', '上周完成的三单结算显示已审核');
    await clickText(app.host, 'main', 'button', '认领');
    await waitForText(app.host, 'main', '客服会话已认领');
    await clickText(app.host, 'main', 'header button', '转派');
    await waitForText(
      app.host,
      'main',
      '将当前会话转交给其他客服处理，转派后将完整保留历史沟通记录。',
    );
    await app.host.type('main', '[role=dialog] textarea', '需要调度确认打手结算批次');
    await clickText(app.host, 'main', '[role=dialog] button', '确认提交');
    await waitForText(app.host, 'main', '会话已成功转派');
    await clickText(app.host, 'main', 'header button', '关闭');
    await app.host.type('main', '[role=dialog] textarea', '已告知到账时间');
    await clickText(app.host, 'main', '[role=dialog] button', '确认提交');
    await waitForText(app.host, 'main', '会话已成功关闭');
    const [row] = await app.api.readStore<{ status: string; close_reason: string }>(
      "SELECT status, close_reason FROM conversations WHERE subject = '结算到账时间'",
    );
    expect(row).toEqual({ status: 'CLOSED', close_reason: '已告知到账时间' });
  });

  it('shows a desktop notification of an owner message while the window is in the background', async () => {
    expect(await app.host.run<string>('main', 'return Notification.permission;')).toBe('granted');
    await app.host.run(
      'main',
      `window.__krovShown = [];
       const Real = window.Notification;
       window.Notification = class extends Real {
         constructor(title, options) {
           super(title, options);
           window.__krovShown.push([title, options.body]);
         }
       };
       document.hasFocus = () => false;`,
    );
    const [order] = await app.api.readStore<{
      document_id: string;
      order_no: string;
      nickname: string;
    }>(
      `SELECT c.document_id, c.order_no, w.nickname FROM conversations c
         JOIN orders o ON o.id = c.order_id JOIN owners w ON w.id = o.owner_id
        WHERE c.type = 'ORDER' AND c.status = 'OPEN' LIMIT 1`,
    );
    if (!order) throw new Error('no open order conversation');
    await devControl(
      app.api.origin,
      'POST',
      `/dev/v1/communication/conversations/${order.document_id}/party-messages`,
      { party: 'OWNER', text: '请尽快回复我' },
    );
    const shown = await waitFor('the notification', () =>
      app.host
        .run<[string, string][]>('main', 'return window.__krovShown;')
        .then((list) => (list.length > 0 ? list : undefined)),
    );
    expect(shown).toEqual([[order.order_no, `${order.nickname}: 请尽快回复我`]]);
    await app.host.run('main', 'delete document.hasFocus;');
  });

  it('starts a one-to-one conversation from an order and sends its first message', async () => {
    const [order] = await app.api.readStore<{ document_id: string; nickname: string }>(
      `SELECT o.document_id, w.nickname FROM orders o JOIN owners w ON w.id = o.owner_id
        WHERE o.status = 'IN_PROGRESS' ORDER BY o.id LIMIT 1`,
    );
    if (!order) throw new Error('no order in progress');
    await open(app.host, `/order-operations/orders/${order.document_id}`);
    await app.host.click('main', `button[aria-label="与${order.nickname}发起会话"]`);
    await waitForText(app.host, 'main', '当前仅为本地聊天窗口；发送第一条消息后才会创建会话');
    await send(app.host, '您好，关于您正在进行的订单，想和您确认一下上号时间。');
    await waitForText(app.host, 'main', '一对一会话已创建，首条消息已发送');
    const [created] = await app.api.readStore<{ type: string; subject: string }>(
      `SELECT c.type, c.subject FROM conversations c JOIN conversation_messages m
         ON m.conversation_id = c.id WHERE m.text = ?`,
      '您好，关于您正在进行的订单，想和您确认一下上号时间。',
    );
    expect(created).toEqual({ type: 'DIRECT', subject: '来自客服订单会话' });
  });
});
