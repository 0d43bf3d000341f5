// After-sales cases in the real app against the demo devapi: a case accepted, investigated and
// decided as a high partial refund for two providers after its preview, then approved by a
// second admin with the plan hash, which books the refund on the order.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { dialogClosed, fillDialogField } from './lib/dialogs';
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

const AFTER_SALES = '/order-operations/after-sales';

async function open(host: HostSession, path: string) {
  await host.run('main', 'location.hash = "#" + arguments[0];', path);
}

async function openDetail(host: HostSession, caseNo: string) {
  await waitFor('the case row', () =>
    host
      .run<boolean>(
        'main',
        'return !!document.querySelector(`tr[data-case-no="${arguments[0]}"]`);',
        caseNo,
      )
      .then((shown) => (shown ? true : undefined)),
  );
  await clickText(host, 'main', `tr[data-case-no="${caseNo}"] button`, '详情');
  await waitForText(host, 'main', '售后处理全景轨迹流');
}

describe('after-sales cases', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });
  let caseId = '';
  let caseNo = '';
  let orderId = '';

  const caseRow = async () =>
    (
      await app.api.readStore<{ status: string; version: number }>(
        'SELECT status, version FROM after_sale_cases WHERE document_id = ?',
        caseId,
      )
    )[0]!;

  it('accepts a new case and adds an investigation record', async () => {
    const [order] = await app.api.readStore<{ document_id: string }>(
      `SELECT o.document_id FROM orders o WHERE o.status = 'COMPLETED'
         AND (SELECT COUNT(*) FROM order_participants p WHERE p.order_id = o.id) >= 2
         AND NOT EXISTS (SELECT 1 FROM after_sale_cases c WHERE c.order_id = o.id)
       ORDER BY o.id LIMIT 1`,
    );
    orderId = order!.document_id;
    const opened = await devControl<{ documentId: string; caseNo: string }>(
      app.api.origin,
      'POST',
      `/dev/v1/orders/${orderId}/after-sales`,
      { issueType: 'DELIVERY_MISMATCH', description: '段位没有达到约定目标' },
    );
    caseId = opened.documentId;
    caseNo = opened.caseNo;

    await open(app.host, AFTER_SALES);
    await waitForText(app.host, 'main', '个售后单');
    await openDetail(app.host, caseNo);
    await waitForText(app.host, 'main', '待受理');
    expect(await app.host.run<string>('main', 'return document.body.innerText;')).not.toContain(
      '节点 · 平台受理',
    );
    await clickText(app.host, 'main', '[role=dialog] button', '受理认领工单');
    await waitForText(app.host, 'main', '受理须知');
    await fillDialogField(app.host, '受理备注说明', '已受理，联系双方核实');
    await clickText(app.host, 'main', '[role=dialog] button', '确定提交');
    await waitForText(app.host, 'main', '售后处理已提交');
    await dialogClosed(app.host);
    expect((await caseRow()).status).toBe('ACCEPTED');

    await openDetail(app.host, caseNo);
    await waitForText(app.host, 'main', '节点 · 平台受理');
    await clickText(app.host, 'main', '[role=dialog] button', '追加调查记录');
    await fillDialogField(app.host, '处理记录详细内容', '已调取对局录屏，转入调查');
    await clickText(app.host, 'main', '[role=dialog] button', '确定提交');
    await waitForText(app.host, 'main', '售后处理已提交');
    await dialogClosed(app.host);
    expect((await caseRow()).version).toBe(3);
  });

  it('previews and decides a partial refund for the two providers; it waits for approval', async () => {
    await openDetail(app.host, caseNo);
    await clickText(app.host, 'main', '[role=dialog] button', '发起退款方案决策');
    await waitForText(app.host, 'main', '部分退款与打手冲正配置');
    await fillDialogField(app.host, '拟退款金额（元）', '150.00');
    // The order's providers are filled in at 100 once the order is read.
    await waitFor('the providers filled in', () =>
      app.host
        .run<number>('main', 'return document.querySelectorAll("[data-rate-entry]").length;')
        .then((n) => (n >= 2 ? true : undefined)),
    );
    await clickText(app.host, 'main', '[data-rate-entry="1"] button', '50%');
    await waitForText(app.host, 'main', '¥75.00');
    await clickText(app.host, 'main', '[role=dialog] button', '生成退款预演');
    await waitForText(app.host, 'main', '退款预演计算完成（资金事实尚未改变）');
    await fillDialogField(app.host, '售后结论及处理依据', '打手未达成约定段位，按比例冲正');
    await clickText(app.host, 'main', '[role=dialog] button', '确定提交');
    await waitForText(app.host, 'main', '售后处理已提交');
    await dialogClosed(app.host);
    expect((await caseRow()).status).toBe('AWAITING_SECOND_APPROVAL');
  });

  it('a second admin approves with the plan hash and the order is refunded', async () => {
    await signOut(app.host);
    await signIn(app.host, 'finance2@krov.local', DEMO_PASSWORD);
    await waitVisible(app.host, 'main');
    await open(app.host, AFTER_SALES);
    await openDetail(app.host, caseNo);
    await clickText(app.host, 'main', '[role=dialog] button', '财务二审审批');
    await waitForText(app.host, 'main', '请核对一审计划 Hash 是否一致。');
    await fillDialogField(app.host, '复核意见与原因', '核对预演与方案一致');
    await clickText(app.host, 'main', '[role=dialog] button', '确定提交');
    await waitForText(app.host, 'main', '售后处理已提交');
    expect((await caseRow()).status).toBe('RESOLVED');
    const [order] = await app.api.readStore<{ status: string; refunded_minor: number }>(
      'SELECT status, refunded_minor FROM orders WHERE document_id = ?',
      orderId,
    );
    expect(order).toEqual({ status: 'PARTIALLY_REFUNDED', refunded_minor: 15000 });
  });
});
