// Customer acceptance in the real app against the demo devapi: the first check of a fresh
// completion (evidence preview and download, approval), the owner's dispute, and arbitration
// refused for the first checker and decided by another admin.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { fillDialogField } from './lib/dialogs';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import {
  clickText,
  DEMO_PASSWORD,
  devControl,
  signIn,
  signOut,
  waitForText,
  waitVisible,
} from './signInFlow';

const PENDING = '/order-operations/customer-acceptance/pending';
const ARBITRATION = '/order-operations/customer-acceptance/arbitration';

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

async function dialogCount(host: HostSession): Promise<number> {
  return host.run<number>('main', 'return document.querySelectorAll("[role=dialog]").length;');
}

describe('customer acceptance', () => {
  const app = appAgainstDevApi({ signInAs: 'support@krov.local' });
  let orderId = '';
  let orderNo = '';
  let submissionNo = '';

  const orderStatus = async () =>
    (
      await app.api.readStore<{ status: string }>(
        'SELECT status FROM orders WHERE document_id = ?',
        orderId,
      )
    )[0]!.status;

  it('first-checks a fresh completion: previews its image and video, saves the file, approves', async () => {
    const [target] = await app.api.readStore<{ document_id: string; order_no: string }>(
      `SELECT document_id, order_no FROM orders WHERE status = 'IN_PROGRESS'
         AND service_provider_id IS NOT NULL ORDER BY id LIMIT 1`,
    );
    orderId = target!.document_id;
    orderNo = target!.order_no;
    await devControl(app.api.origin, 'POST', `/dev/v1/orders/${orderId}/completion`, {
      description: '目标段位已达成，附结算截图与录屏',
    });
    const [submission] = await app.api.readStore<{ submission_no: string }>(
      `SELECT cs.submission_no FROM order_completion_submissions cs JOIN orders o ON o.id = cs.order_id
       WHERE o.document_id = ? AND cs.status = 'PENDING_REVIEW'`,
      orderId,
    );
    submissionNo = submission!.submission_no;

    await open(app.host, PENDING);
    await waitForText(app.host, 'main', '个完工申请');
    await clickText(app.host, 'main', `tr[data-submission-no="${submissionNo}"] button`, '查看');
    await waitForText(app.host, 'main', '客服初验 · 完工交付审核');
    await waitForText(app.host, 'main', '目标段位已达成，附结算截图与录屏');

    // The image tile opens the preview with the picture drawn.
    await waitFor('the image tile loaded', () =>
      app.host
        .run<boolean>(
          'main',
          `const img = document.querySelector('[data-evidence-kind=IMAGE] img');
           return !!img && img.complete && img.naturalWidth > 0;`,
        )
        .then((ok) => (ok ? true : undefined)),
    );
    await app.host.click('main', '[data-evidence-kind=IMAGE]');
    await waitFor('the image preview', () =>
      dialogCount(app.host).then((n) => (n === 2 ? true : undefined)),
    );
    await waitForText(app.host, 'main', '图片文件');
    await clickText(app.host, 'main', '[role=dialog] button', '关闭预览');
    await waitFor('the preview closed', () =>
      dialogCount(app.host).then((n) => (n === 1 ? true : undefined)),
    );

    // The video tile opens a playable video, and "下载原文件" saves it where the operator says.
    await app.host.click('main', '[data-evidence-kind=VIDEO]');
    await waitFor('the video can play', () =>
      app.host
        .run<boolean>(
          'main',
          `const videos = [...document.querySelectorAll('[role=dialog] video')];
           return videos.some((v) => !v.muted && v.src.includes('/kr-esports-files/') && v.readyState >= 1);`,
        )
        .then((ok) => (ok ? true : undefined)),
    );
    const fileNo = await app.host.run<string>(
      'main',
      `return document.querySelector('[data-evidence-kind=VIDEO]').getAttribute('aria-label').split(' ')[1];`,
    );
    await clickText(app.host, 'main', '[role=dialog] button', '下载原文件');
    const saveDialog = await waitFor(
      'the save dialog',
      () => xdotool('search', '--onlyvisible', '--name', '^保存文件$') || undefined,
    );
    xdotool('windowactivate', '--sync', saveDialog, 'key', 'Home');
    xdotool('type', '--delay', '20', `${app.host.dataDir}/`);
    xdotool('key', 'Return');
    // Saved under the file's number (the web view may add the type's extension).
    const saved = await waitFor('the saved video', () => {
      const name = readdirSync(app.host.dataDir).find((entry) => entry.startsWith(fileNo));
      const path = name ? join(app.host.dataDir, name) : '';
      return path && readFileSync(path).length > 0 ? path : undefined;
    });
    // A WebM file starts with the EBML magic number.
    expect(readFileSync(saved).subarray(0, 4)).toEqual(Buffer.from([0x1a, 0x45, 0xdf, 0xa3]));
    await clickText(app.host, 'main', '[role=dialog] button', '关闭预览');
    await waitFor('the preview closed', () =>
      dialogCount(app.host).then((n) => (n === 1 ? true : undefined)),
    );

    await clickText(app.host, 'main', '[role=dialog] button', '完工凭证齐全，战绩清晰有效');
    await clickText(app.host, 'main', '[role=dialog] button', '确认通过初验');
    await waitForText(app.host, 'main', '平台初验已通过，已推进至老板验收');
    expect(await orderStatus()).toBe('PENDING_OWNER_ACCEPTANCE');
    await waitFor('the row gone', () =>
      app.host
        .run<boolean>(
          'main',
          'return !document.querySelector(`tr[data-submission-no="${arguments[0]}"]`);',
          submissionNo,
        )
        .then((gone) => (gone ? true : undefined)),
    );
  });

  it('refuses the first checker at arbitration, with the server reason, and keeps the dialog', async () => {
    await devControl(app.api.origin, 'POST', `/dev/v1/orders/${orderId}/owner-acceptance`, {
      decision: 'DISPUTE',
      reason: '老板认为段位未达到约定目标',
    });
    expect(await orderStatus()).toBe('ACCEPTANCE_ARBITRATION');
    await open(app.host, ARBITRATION);
    await waitForText(app.host, 'main', '个仲裁订单');
    await clickText(app.host, 'main', `tr[data-order-no="${orderNo}"] button`, '核验并裁定');
    await waitForText(app.host, 'main', '最近异议/处理原因：老板认为段位未达到约定目标');
    await clickText(app.host, 'main', '[role=dialog] button', '裁定完成');
    await fillDialogField(app.host, '仲裁事实与裁定理由', '核对录屏后确认目标已达成');
    await clickText(app.host, 'main', '[role=dialog] button', '确认裁定完成');
    await waitForText(app.host, 'main', '职责隔离校验未通过：');
    expect(await dialogCount(app.host)).toBe(1);
    expect(await orderStatus()).toBe('ACCEPTANCE_ARBITRATION');
    await clickText(app.host, 'main', '[role=dialog] button', '取消');
  });

  it('another admin decides the arbitration: the order is completed', async () => {
    await signOut(app.host);
    await signIn(app.host, 'admin@krov.local', DEMO_PASSWORD);
    await waitVisible(app.host, 'main');
    await open(app.host, ARBITRATION);
    await clickText(app.host, 'main', `tr[data-order-no="${orderNo}"] button`, '核验并裁定');
    await waitForText(app.host, 'main', '完工说明与验收异议');
    await clickText(app.host, 'main', '[role=dialog] button', '裁定完成');
    await fillDialogField(app.host, '仲裁事实与裁定理由', '核对录屏后确认目标已达成');
    await clickText(app.host, 'main', '[role=dialog] button', '确认裁定完成');
    await waitForText(app.host, 'main', '已裁定完成，订单进入后续结算');
    expect(await orderStatus()).toBe('COMPLETED');
  });
});
