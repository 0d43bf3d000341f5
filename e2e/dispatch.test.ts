// The dispatch dialog and the request queues in the real app against the demo devapi:
// reassignment through an invitation the provider accepts, first dispatch from the pending queue,
// cancelling the invitation from the detail, a version that moves on while the dialog is open,
// and the owner, designated-provider and collaboration request dialogs.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { waitFor } from './lib/processes';
import { clickText, devControl, retype, waitForText } from './signInFlow';

async function open(host: HostSession, path: string) {
  await host.run('main', 'location.hash = "#" + arguments[0];', path);
}

/** Marks the dialog's element found by `script` (returning it or null) and gives its selector. */
async function mark(host: HostSession, what: string, script: string, ...args: unknown[]) {
  const marker = `e2e-${Math.random().toString(36).slice(2)}`;
  await waitFor(what, () =>
    host
      .run<boolean>(
        'main',
        `const found = (() => { ${script} })();
         if (!found) return false;
         found.setAttribute('data-e2e', arguments[arguments.length - 1]);
         return true;`,
        ...args,
        marker,
      )
      .then((ok) => (ok ? true : undefined)),
  );
  return `[data-e2e="${marker}"]`;
}

/** The dialog's field labelled `text` (a label's `for`, or a select's labelling span). */
const field = (host: HostSession, text: string) =>
  mark(
    host,
    `field "${text}"`,
    `const dialog = document.querySelector('[role=dialog]');
     if (!dialog) return null;
     const label = [...dialog.querySelectorAll('label')].find((l) => l.textContent.trim() === arguments[0]);
     if (label && label.htmlFor) return document.getElementById(label.htmlFor);
     const span = [...dialog.querySelectorAll('span[id]')].find((s) => s.textContent.trim() === arguments[0]);
     return span ? dialog.querySelector('[role=combobox][aria-labelledby="' + span.id + '"]') : null;`,
    text,
  );

/** Opens the select labelled `text` and chooses the first option that can be chosen. */
async function chooseFirst(host: HostSession, text: string, startsWith = '') {
  const combo = await field(host, text);
  await host.click('main', combo);
  const option = await mark(
    host,
    `an option of "${text}"`,
    `const list = document.getElementById(document.querySelector(arguments[0]).getAttribute('aria-controls'));
     return list ? [...list.querySelectorAll('[role=option]')].find((o) =>
       o.getAttribute('aria-disabled') !== 'true' && o.textContent.trim().startsWith(arguments[1])) ?? null : null;`,
    combo,
    startsWith,
  );
  await host.click('main', option);
}

async function dialogClosed(host: HostSession) {
  await waitFor('the dialog closed', () =>
    host
      .run<boolean>('main', 'return document.querySelector("[role=dialog]") === null;')
      .then((closed) => (closed ? true : undefined)),
  );
}

/** All orders filtered to one order number. */
async function showOrder(host: HostSession, orderNo: string) {
  await open(host, '/order-operations/orders');
  await waitForText(host, 'main', '个订单');
  await retype(host, 'main', 'input[placeholder="输入订单编号或标题"]', orderNo);
  await clickText(host, 'main', 'button', '查询');
}

async function openRowMenu(host: HostSession, orderNo: string, entry: string) {
  await waitFor('the row', () =>
    host
      .run<boolean>(
        'main',
        'return !!document.querySelector(`tr[data-order-no="${arguments[0]}"]`);',
        orderNo,
      )
      .then((found) => (found ? true : undefined)),
  );
  await host.click('main', `button[aria-label="处理订单 ${orderNo}"]`);
  await clickText(host, 'main', '[role=menuitem]', entry);
}

/** Clicks the button `text` in the table row that shows `rowText`. */
async function clickInRow(host: HostSession, rowText: string, text: string) {
  const button = await mark(
    host,
    `"${text}" of ${rowText}`,
    `const row = [...document.querySelectorAll('tbody tr')].find((r) => r.textContent.includes(arguments[0]));
     return row ? [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[1]) ?? null : null;`,
    rowText,
    text,
  );
  await host.click('main', button);
}

/** Sets the filter select labelled `label` to the option `option`, then "查询". */
async function filterBy(host: HostSession, label: string, option: string) {
  await host.click('main', `[role=combobox][aria-label="${label}"]`);
  const choice = await mark(
    host,
    `option ${option}`,
    `return [...document.querySelectorAll('[role=listbox] [role=option]')].find((o) => o.textContent.trim() === arguments[0]) ?? null;`,
    option,
  );
  await host.click('main', choice);
  await clickText(host, 'main', 'button', '查询');
}

const REQUESTS = '/order-operations/orders/views/reassignment-requests';

describe('dispatch dialog and request queues', () => {
  const app = appAgainstDevApi({ signInAs: 'dispatcher@krov.local' });
  const store = <Row extends Record<string, string | number | null>>(sql: string, ...p: string[]) =>
    app.api.readStore<Row>(sql, ...p);
  let reassigned = { orderId: '', orderNo: '' };

  it('"打手改派" sends an invitation with the complete shares; acceptance replaces the lead', async () => {
    const [order] = await store<{
      document_id: string;
      order_no: string;
      lead: string;
      name: string;
    }>(
      `SELECT o.document_id, o.order_no, sp.document_id AS lead, sp.nickname AS name FROM orders o
       JOIN service_providers sp ON sp.id = o.service_provider_id
       WHERE o.status = 'IN_PROGRESS'
         AND (SELECT COUNT(*) FROM order_participants p WHERE p.order_id = o.id) = 1
       ORDER BY o.id LIMIT 1`,
    );
    reassigned = { orderId: order!.document_id, orderNo: order!.order_no };
    await showOrder(app.host, order!.order_no);
    await openRowMenu(app.host, order!.order_no, '打手改派');
    await waitForText(app.host, 'main', '生效后的完整合作分成');
    await chooseFirst(app.host, '目标打手');
    const target = await app.host.run<string>(
      'main',
      `const rows = [...document.querySelectorAll('[data-share-row]')];
       return rows.length === 2 ? rows[1].dataset.shareRow : '';`,
    );
    expect(target).not.toBe('');
    await retype(app.host, 'main', `input[aria-label="${order!.name} 分成百分比"]`, '0');
    const targetRate = await mark(
      app.host,
      'the new lead rate',
      `return document.querySelector('[data-share-row="' + arguments[0] + '"] input[type=number]');`,
      target,
    );
    await retype(app.host, 'main', targetRate, '100');
    // Counting after-sales for the new lead asks first, in a dialog over the dispatch dialog.
    await app.host.click('main', `[data-share-row="${target}"] [role=switch]`);
    await waitForText(app.host, 'main', '确认计入该打手的售后次数？');
    await clickText(app.host, 'main', '[role=alertdialog] button', '确认计入');
    await waitFor('the switch on', () =>
      app.host
        .run<string | null>(
          'main',
          'return document.querySelector(arguments[0])?.getAttribute("aria-checked") ?? null;',
          `[data-share-row="${target}"] [role=switch]`,
        )
        .then((checked) => (checked === 'true' ? true : undefined)),
    );
    await clickText(
      app.host,
      'main',
      '[role=dialog] label',
      '我已核对每位打手的分成比例与售后次数设置',
    );
    await app.host.type('main', await field(app.host, '操作原因'), '原打手临时有事，老板同意改派');
    await clickText(app.host, 'main', '[role=dialog] button', '发送打手邀请');
    await waitForText(app.host, 'main', '改派邀请已发送，目标打手接受后才会生效');
    await dialogClosed(app.host);

    const [invitation] = await store<{ invitation_type: string; status: string; payload: string }>(
      `SELECT i.invitation_type, i.status, i.payload FROM order_invitations i
       JOIN orders o ON o.id = i.order_id WHERE o.document_id = ?`,
      order!.document_id,
    );
    expect(invitation!.invitation_type).toBe('REASSIGN');
    expect(invitation!.status).toBe('PENDING');
    expect((JSON.parse(invitation!.payload) as { shares: unknown }).shares).toEqual([
      { serviceProviderId: order!.lead, rateBps: 0, afterSaleCountEnabled: true },
      { serviceProviderId: target, rateBps: 10000, afterSaleCountEnabled: true },
    ]);

    await devControl(
      app.api.origin,
      'POST',
      `/dev/v1/orders/${order!.document_id}/invitation-answer`,
      {
        accept: true,
      },
    );
    await open(app.host, `/order-operations/orders/${order!.document_id}`);
    await waitForText(app.host, 'main', '已更换');
    const participants = await store<{ document_id: string; status: string; is_lead: number }>(
      `SELECT sp.document_id, p.status, p.is_lead FROM order_participants p
       JOIN service_providers sp ON sp.id = p.provider_id JOIN orders o ON o.id = p.order_id
       WHERE o.document_id = ? ORDER BY p.id`,
      order!.document_id,
    );
    expect(participants).toEqual([
      { document_id: order!.lead, status: 'REPLACED', is_lead: 0 },
      { document_id: target, status: 'ACTIVE', is_lead: 1 },
    ]);
  });

  it('a version that moves on mid-dialog is refused, the inputs stay and a resubmit passes', async () => {
    await showOrder(app.host, reassigned.orderNo);
    await openRowMenu(app.host, reassigned.orderNo, '纠正订单进度');
    await retype(app.host, 'main', await field(app.host, '变更后进度'), '35');
    await app.host.type('main', await field(app.host, '进度说明'), '按实际对局记录纠正');
    await app.host.type('main', await field(app.host, '操作原因'), '打手误报了进度，按记录纠正');
    await devControl(
      app.api.origin,
      'POST',
      `/dev/v1/orders/${reassigned.orderId}/provider-progress`,
      {
        percent: 60,
      },
    );
    await clickText(app.host, 'main', '[role=dialog] button', '确认纠正订单进度');
    await waitForText(app.host, 'main', '订单已被更新，请刷新后重试');
    const kept = await app.host.run<string>(
      'main',
      `return [...document.querySelectorAll('[role=dialog] textarea')].map((t) => t.value).join('|');`,
    );
    expect(kept).toBe('按实际对局记录纠正|打手误报了进度，按记录纠正');
    // The conflict re-reads the order; the next press sends its new version.
    await waitFor(
      'the resubmission to pass',
      async () => {
        const open = await app.host.run<boolean>(
          'main',
          'return document.querySelector("[role=dialog]") !== null;',
        );
        if (!open) return true;
        await clickText(app.host, 'main', '[role=dialog] button', '确认纠正订单进度');
        return undefined;
      },
      30_000,
      1_000,
    );
    await waitForText(app.host, 'main', '纠正订单进度已提交');
    const [order] = await store<{ progress_percent: number }>(
      'SELECT progress_percent FROM orders WHERE document_id = ?',
      reassigned.orderId,
    );
    expect(order!.progress_percent).toBe(35);
  });

  it('"处理" in the pending queue assigns; "查看待确认邀请" cancels and the team stays empty', async () => {
    const [order] = await store<{ document_id: string; order_no: string }>(
      `SELECT o.document_id, o.order_no FROM orders o JOIN order_facts f ON f.order_id = o.id
       WHERE o.status = 'PENDING_ASSIGNMENT' AND f.designated_provider_id IS NOT NULL
       ORDER BY o.id LIMIT 1`,
    );
    await open(app.host, '/order-operations/orders/views/pending');
    await waitFor('the row', () =>
      app.host
        .run<boolean>(
          'main',
          'return !!document.querySelector(`tr[data-order-no="${arguments[0]}"]`);',
          order!.order_no,
        )
        .then((found) => (found ? true : undefined)),
    );
    await clickText(app.host, 'main', `tr[data-order-no="${order!.order_no}"] button`, '处理');
    await waitForText(app.host, 'main', '老板已指定打手下单');
    await app.host.type('main', await field(app.host, '操作原因'), '老板指定打手，首次派单');
    await clickText(app.host, 'main', '[role=dialog] button', '确认派单');
    await waitForText(app.host, 'main', '派单已提交');
    await dialogClosed(app.host);

    await open(app.host, `/order-operations/orders/${order!.document_id}`);
    await clickText(app.host, 'main', 'button', '查看待确认邀请');
    await waitForText(app.host, 'main', '发起于');
    await app.host.type('main', await field(app.host, '取消原因'), '老板改变主意，撤回邀请');
    await clickText(app.host, 'main', '[role=dialog] button', '确认取消邀请');
    await waitForText(app.host, 'main', '待确认打手邀请已取消，当前履约团队保持不变');
    await dialogClosed(app.host);
    const invitations = await store<{ status: string }>(
      `SELECT i.status FROM order_invitations i JOIN orders o ON o.id = i.order_id
       WHERE o.document_id = ? ORDER BY i.id`,
      order!.document_id,
    );
    expect(invitations).toEqual([{ status: 'CANCELLED' }]);
    const [after] = await store<{ status: string; team: number }>(
      `SELECT o.status, (SELECT COUNT(*) FROM order_participants p WHERE p.order_id = o.id) AS team
       FROM orders o WHERE o.document_id = ?`,
      order!.document_id,
    );
    expect(after).toEqual({ status: 'PENDING_ASSIGNMENT', team: 0 });
  });

  it('approves an owner request, then "执行" sends the linked reassignment invitation', async () => {
    const [request] = await store<{ document_id: string; request_no: string; order_id: string }>(
      `SELECT r.document_id, r.request_no, o.document_id AS order_id
       FROM owner_reassignment_requests r JOIN orders o ON o.id = r.order_id
       WHERE r.status = 'PENDING' AND r.preferred_provider_id IS NOT NULL ORDER BY r.id LIMIT 1`,
    );
    await open(app.host, REQUESTS);
    await waitForText(app.host, 'main', request!.request_no);
    await clickInRow(app.host, request!.request_no, '审核');
    await app.host.type(
      'main',
      await field(app.host, '处理原因'),
      '核实打手长时间未上线，同意改派',
    );
    await clickText(app.host, 'main', '[role=dialog] button', '提交结论');
    await waitForText(app.host, 'main', '改派请求已批准');
    await dialogClosed(app.host);

    await filterBy(app.host, '请求状态', '全部状态');
    await clickInRow(app.host, request!.request_no, '执行');
    await waitForText(app.host, 'main', '本次邀请会关联已批准的老板改派请求');
    await waitFor('the share rows', () =>
      app.host
        .run<number>(
          'main',
          'return document.querySelectorAll("[data-share-row] input[type=number]").length;',
        )
        .then((n) => (n === 2 ? true : undefined)),
    );
    const rates = await app.host.run<string[]>(
      'main',
      `return [...document.querySelectorAll('[data-share-row] input[type=number]')].map((input, i) => {
         input.setAttribute('data-e2e', 'rate-' + i); return '[data-e2e="rate-' + i + '"]'; });`,
    );
    await retype(app.host, 'main', rates[0]!, '0');
    await retype(app.host, 'main', rates[1]!, '100');
    await clickText(
      app.host,
      'main',
      '[role=dialog] label',
      '我已核对每位打手的分成比例与售后次数设置',
    );
    await app.host.type('main', await field(app.host, '操作原因'), '执行老板已批准的改派请求');
    await clickText(app.host, 'main', '[role=dialog] button', '发送改派邀请');
    await waitForText(app.host, 'main', '改派邀请已发送，目标打手接受后才会生效');
    await dialogClosed(app.host);
    const [invitation] = await store<{ payload: string; request_id: number }>(
      `SELECT i.payload, (SELECT id FROM owner_reassignment_requests WHERE document_id = ?) AS request_id
       FROM order_invitations i JOIN orders o ON o.id = i.order_id
       WHERE o.document_id = ? AND i.status = 'PENDING'`,
      request!.document_id,
      request!.order_id,
    );
    expect((JSON.parse(invitation!.payload) as { ownerRequestId: number }).ownerRequestId).toBe(
      invitation!.request_id,
    );
  });

  it('forces an expired change request', async () => {
    const [expired] = await store<{ document_id: string; request_no: string }>(
      `SELECT document_id, request_no FROM provider_change_requests WHERE status = 'EXPIRED' LIMIT 1`,
    );
    await open(app.host, REQUESTS);
    await clickText(app.host, 'main', '[role=tab]', '指定打手更换申请');
    await waitForText(app.host, 'main', '个请求');
    await filterBy(app.host, '申请状态', '全部状态');
    await clickInRow(app.host, expired!.request_no, '详情');
    await waitForText(app.host, 'main', '客服强制处理');
    await app.host.type('main', await field(app.host, '强制处理依据'), '老板电话确认同意更换');
    await clickText(app.host, 'main', '[role=dialog] button', '提交强制处理');
    await waitForText(app.host, 'main', '更换申请已强制批准');
    await dialogClosed(app.host);
    const [after] = await store<{ status: string; forced: number }>(
      'SELECT status, forced_at IS NOT NULL AS forced FROM provider_change_requests WHERE document_id = ?',
      expired!.document_id,
    );
    expect(after).toEqual({ status: 'APPROVED', forced: 1 });
  });

  it('rejects a collaboration request with its reason', async () => {
    const [pending] = await store<{ document_id: string; request_no: string }>(
      `SELECT document_id, request_no FROM collaboration_requests
       WHERE status = 'PENDING_ADMIN_REVIEW' ORDER BY id LIMIT 1`,
    );
    await open(app.host, REQUESTS);
    await clickText(app.host, 'main', '[role=tab]', '协作打手申请');
    await waitForText(app.host, 'main', pending!.request_no);
    await clickInRow(app.host, pending!.request_no, '审核');
    await clickText(app.host, 'main', '[role=dialog] button', '驳回申请');
    const note = await mark(
      app.host,
      'the review note',
      `return document.querySelector('[role=dialog] textarea');`,
    );
    await app.host.type('main', note, '该订单无需增加协作打手');
    await clickText(app.host, 'main', '[role=dialog] button', '确认驳回');
    await waitForText(app.host, 'main', '协作打手申请已驳回');
    await dialogClosed(app.host);
    const [after] = await store<{ status: string; source: string }>(
      'SELECT status, resolution_source AS source FROM collaboration_requests WHERE document_id = ?',
      pending!.document_id,
    );
    expect(after).toEqual({ status: 'REJECTED', source: 'ADMIN' });
  });
  it('"处理" in the pending queue assigns to another provider with the owner-approved change', async () => {
    const [usable] = await store<{ id: number; order_no: string; proposed: string }>(
      `SELECT r.id, o.order_no, sp.nickname AS proposed FROM provider_change_requests r
       JOIN orders o ON o.id = r.order_id JOIN service_providers sp ON sp.id = r.proposed_provider_id
       WHERE r.status = 'APPROVED' AND r.forced_at IS NULL AND o.status = 'PENDING_ASSIGNMENT'
       ORDER BY r.expires_at DESC LIMIT 1`,
    );
    await open(app.host, '/order-operations/orders/views/pending');
    await waitForText(app.host, 'main', usable!.order_no);
    await clickText(app.host, 'main', `tr[data-order-no="${usable!.order_no}"] button`, '处理');
    await waitForText(app.host, 'main', '老板已指定打手下单');
    await chooseFirst(app.host, '目标打手', `${usable!.proposed} · `);
    await waitForText(app.host, 'main', '若该订单已走老板同意流程');
    await app.host.type('main', await field(app.host, '操作原因'), '老板已同意更换指定打手');
    await clickText(app.host, 'main', '[role=dialog] button', '确认派单');
    await waitForText(app.host, 'main', '派单已提交');
    await dialogClosed(app.host);
    const [assignment] = await store<{ linked: number | null }>(
      `SELECT a.linked_change_request_id AS linked FROM order_assignments a
       JOIN orders o ON o.id = a.order_id WHERE o.order_no = ? ORDER BY a.id DESC LIMIT 1`,
      usable!.order_no,
    );
    expect(assignment!.linked).toBe(usable!.id);
  });

  it('"代报进度凭证" uploads an image and a video, then the report binds both', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'krov-evidence-'));
    const image = join(dir, '对局截图.png');
    const video = join(dir, '对局录像.mp4');
    writeFileSync(image, Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'));
    writeFileSync(video, Buffer.concat([Buffer.from('0000001866747970', 'hex'), Buffer.alloc(64)]));
    await showOrder(app.host, reassigned.orderNo);
    await openRowMenu(app.host, reassigned.orderNo, '代报进度凭证');
    await waitForText(app.host, 'main', '上传成功后再填写订单进度');
    await app.host.type('main', 'input[aria-label="选择代报进度凭证"]', `${image}\n${video}`);
    await waitForText(app.host, 'main', '对局录像.mp4');
    await clickText(app.host, 'main', '[role=dialog] button', '上传并填写进度');
    await waitForText(app.host, 'main', '已上传 2 个进度凭证');
    await waitForText(app.host, 'main', '已上传的代报进度凭证');
    await retype(app.host, 'main', await field(app.host, '变更后进度'), '50');
    await app.host.type('main', await field(app.host, '进度说明'), '完成五局，胜率六成');
    await app.host.type('main', await field(app.host, '操作原因'), '打手语音上报，客服代为登记');
    await clickText(app.host, 'main', '[role=dialog] button', '确认代报订单进度');
    await waitForText(app.host, 'main', '代报订单进度已提交');
    await dialogClosed(app.host);
    const files = await store<{
      record_type: string;
      percent: number;
      kind: string;
      media: string;
    }>(
      `SELECT r.record_type, r.percent, l.owner_kind AS kind, f.media_type AS media
       FROM order_progress_records r JOIN orders o ON o.id = r.order_id
       JOIN order_file_links l ON l.owner_id = r.id AND l.owner_kind LIKE 'PROGRESS_%'
       JOIN business_files f ON f.id = l.file_id
       WHERE o.document_id = ? AND r.record_type = 'ON_BEHALF' ORDER BY f.media_type`,
      reassigned.orderId,
    );
    expect(files).toEqual([
      { record_type: 'ON_BEHALF', percent: 50, kind: 'PROGRESS_IMAGE', media: 'IMAGE' },
      { record_type: 'ON_BEHALF', percent: 50, kind: 'PROGRESS_ATTACHMENT', media: 'VIDEO' },
    ]);
  });
});
