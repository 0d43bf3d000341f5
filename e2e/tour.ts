// `make tour`: signs in as the super administrator and saves a screenshot of the sign-in window
// and of every main-window route that renders, into <build>/tour/.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ROUTES } from '../client/core/shell/routeTable';
import { startDevApi } from './lib/devapi';
import { chooseInDialog } from './lib/dialogs';
import { launchHost } from './lib/host';
import { tourCatalog } from './tourCatalog';
import { tourCommunication } from './tourCommunication';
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

    // The dispatch dialog, one shot per action, opened from the row menu of all orders.
    const shootAndClose = async (name: string, ready: string, close: string) => {
      await waitForText(host, 'main', ready);
      await sleep(1500);
      await host.screenshot('main', join(out, name));
      console.log(`tour: ${name}`);
      await clickText(host, 'main', '[role=dialog] button', close);
    };
    const orderIn = async (sql: string) =>
      (await api.readStore<{ order_no: string }>(sql))[0]!.order_no;
    const multi = await orderIn(
      `SELECT o.order_no FROM orders o WHERE o.status = 'IN_PROGRESS' AND (SELECT COUNT(*)
         FROM order_participants p WHERE p.order_id = o.id AND p.status = 'ACTIVE') > 1
       ORDER BY o.id LIMIT 1`,
    );
    const pendingNo = await orderIn(
      `SELECT order_no FROM orders WHERE status = 'PENDING_ASSIGNMENT' ORDER BY id LIMIT 1`,
    );
    const invitedNo = await orderIn(
      `SELECT order_no FROM orders WHERE status = 'PENDING_SERVICE_PROVIDER_ACCEPTANCE'
       ORDER BY id LIMIT 1`,
    );
    const dispatchShots: [string, string, string, string][] = [
      [pendingNo, '派单', '目标打手', '取消'],
      [multi, '打手改派', '生效后的完整合作分成', '取消'],
      [multi, '新增协作打手', '生效后的完整合作分成', '取消'],
      [multi, '调整合作分成', '生效后的完整合作分成', '取消'],
      [multi, '移除协作打手', '待移除协作打手', '取消'],
      [multi, '纠正订单进度', '变更后进度', '取消'],
      [multi, '代报进度凭证', '上传成功后再填写订单进度', '取消'],
      [multi, '代报订单进度', '已上传的代报进度凭证', '取消'],
      [invitedNo, '取消未确认改派', '发起于', '暂不取消'],
    ];
    const actionFiles: Record<string, string> = {
      派单: 'assign',
      打手改派: 'reassign',
      新增协作打手: 'add-provider',
      调整合作分成: 'shares',
      移除协作打手: 'remove-provider',
      纠正订单进度: 'correct-progress',
      代报进度凭证: 'progress-evidence',
      代报订单进度: 'report-progress',
      取消未确认改派: 'cancel-invitation',
    };
    for (const [orderNo, action, ready, close] of dispatchShots) {
      await host.run('main', 'location.hash = "#/order-operations/orders";');
      await waitForText(host, 'main', '个订单');
      await host.run(
        'main',
        `const input = document.querySelector('input[placeholder="输入订单编号或标题"]');
         const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
         set.call(input, arguments[0]);
         input.dispatchEvent(new Event('input', { bubbles: true }));`,
        orderNo,
      );
      await clickText(host, 'main', 'button', '查询');
      await waitFor(`the row of ${orderNo}`, () =>
        host
          .run<boolean>(
            'main',
            'return document.querySelector(`button[aria-label="处理订单 ${arguments[0]}"]`) !== null;',
            orderNo,
          )
          .then((found) => (found ? true : undefined)),
      );
      await host.click('main', `button[aria-label="处理订单 ${orderNo}"]`);
      await clickText(host, 'main', '[role=menuitem]', action);
      await shootAndClose(`order-operations--dispatch--${actionFiles[action]}.png`, ready, close);
    }

    // The request view: its three tabs and four dialogs.
    const requestsPath = '#/order-operations/orders/views/reassignment-requests';
    await host.run('main', 'location.hash = arguments[0];', requestsPath);
    await waitForText(host, 'main', '个请求');
    const [ownerPending] = await api.readStore<{ request_no: string }>(
      `SELECT request_no FROM owner_reassignment_requests WHERE status = 'PENDING' LIMIT 1`,
    );
    await waitForText(host, 'main', ownerPending!.request_no);
    await sleep(1000);
    await host.screenshot('main', join(out, 'order-operations--requests--owner.png'));
    const inRow = async (rowText: string, button: string) => {
      const marker = `tour-${Math.random().toString(36).slice(2)}`;
      await waitFor(`"${button}" of ${rowText}`, () =>
        host
          .run<boolean>(
            'main',
            `const row = [...document.querySelectorAll('tbody tr')].find((r) => r.textContent.includes(arguments[0]));
             const b = row && [...row.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[1]);
             if (!b) return false;
             b.setAttribute('data-tour', arguments[2]);
             return true;`,
            rowText,
            button,
            marker,
          )
          .then((found) => (found ? true : undefined)),
      );
      await host.click('main', `[data-tour="${marker}"]`);
    };
    await inRow(ownerPending!.request_no, '审核');
    await shootAndClose('order-operations--requests--owner-decision.png', '处理结论', '取消');
    await clickText(host, 'main', 'button', '发起指定更换');
    await shootAndClose('order-operations--requests--create-change.png', '拟更换打手', '取消');
    await clickText(host, 'main', '[role=tab]', '指定打手更换申请');
    const [ownerWaiting] = await api.readStore<{ request_no: string }>(
      `SELECT request_no FROM provider_change_requests WHERE status = 'PENDING_OWNER' LIMIT 1`,
    );
    await waitForText(host, 'main', ownerWaiting!.request_no);
    await sleep(1000);
    await host.screenshot('main', join(out, 'order-operations--requests--designated.png'));
    await inRow(ownerWaiting!.request_no, '详情');
    await shootAndClose('order-operations--requests--change-detail.png', '客服强制处理', '关闭');
    await clickText(host, 'main', '[role=tab]', '协作打手申请');
    const [review] = await api.readStore<{ request_no: string }>(
      `SELECT request_no FROM collaboration_requests WHERE status = 'PENDING_ADMIN_REVIEW' LIMIT 1`,
    );
    await waitForText(host, 'main', review!.request_no);
    await sleep(1000);
    await host.screenshot('main', join(out, 'order-operations--requests--collaboration.png'));
    await inRow(review!.request_no, '审核');
    await shootAndClose(
      'order-operations--requests--collaboration-detail.png',
      '申请后结算比例',
      '关闭',
    );

    // Access and vocabularies: the role editor, the invitation and token dialogs, the item
    // dialog and the unsaved-order bar.
    const shoot = async (name: string, ready: string) => {
      await waitForText(host, 'main', ready);
      await sleep(1500);
      await host.screenshot('main', join(out, name));
      console.log(`tour: ${name}`);
    };
    const go = (path: string) => host.run('main', 'location.hash = "#" + arguments[0];', path);
    await go('/system-management/role-permissions');
    await waitForText(host, 'main', '生效权限快照');
    await clickText(host, 'main', 'button', '新建自定义岗位');
    await host.click('main', '[role=dialog] input[aria-label="调度专员"]');
    await shoot('system-management--role-permissions--editor.png', '已套用 1 个');
    await clickText(host, 'main', '[role=dialog] button', '取消');

    await go('/system-management/admin-accounts');
    await waitForText(host, 'main', '个账号');
    await clickText(host, 'main', 'button', '创建邀请');
    // 姓名 is the first field of fifty characters; the e-mail is the one field without a limit.
    await host.type('main', '[role=dialog] input[maxlength="50"]', '新调度');
    await host.type(
      'main',
      '[role=dialog] input:not([maxlength]):not([type=checkbox]):not([aria-label])',
      'tour.newcomer@krov.local',
    );
    await host.type('main', '[role=dialog] textarea', '新同事入职开通调度账号');
    await host.click('main', '[role=dialog] input[aria-label="选择岗位 调度专员"]');
    await shoot('system-management--admin-accounts--invite.png', '已选择 1 个岗位');
    await clickText(host, 'main', '[role=dialog] button', '确认');
    await shoot('system-management--admin-accounts--token.png', '邀请令牌已生成');
    await clickText(host, 'main', '[role=dialog] button', '关闭');

    await go('/system-management/dictionaries');
    await waitForText(host, 'main', '字典列表');
    await host.type('main', '#dictionaries-keyword', 'ORDER_NOTE_TYPE');
    await clickText(host, 'main', 'button', '执行查询');
    await waitFor('the note types listed alone', () =>
      host
        .run<number>('main', 'return document.querySelectorAll("[data-dictionary-code]").length;')
        .then((n) => (n === 1 ? true : undefined)),
    );
    await host.click('main', '[data-dictionary-code="ORDER_NOTE_TYPE"]');
    await waitForText(host, 'main', '新增字典项');
    await clickText(host, 'main', 'button', '新增字典项');
    await shoot('system-management--dictionaries--item.png', '保存字典项');
    await clickText(host, 'main', '[role=dialog] button', '取消');
    await host.click('main', 'button[aria-label="下移 内部备注"]');
    await shoot('system-management--dictionaries--unsaved-order.png', '字典项顺序已调整（未保存）');
    await host.click('main', 'button[aria-label="放弃排序调整"]');

    // Customer acceptance: the first check of the oldest submission, and an arbitration.
    await go('/order-operations/customer-acceptance/pending');
    await waitForText(host, 'main', '个完工申请');
    await clickText(host, 'main', 'table[aria-label="客服待验收列表"] tbody button', '查看');
    await shoot('order-operations--customer-acceptance--review.png', '初验决策与判定');
    await clickText(host, 'main', '[role=dialog] button', '取消');
    await go('/order-operations/customer-acceptance/arbitration');
    await waitForText(host, 'main', '个仲裁订单');
    await clickText(host, 'main', 'table[aria-label="订单列表"] tbody button', '核验并裁定');
    await shoot('order-operations--customer-acceptance--arbitrate.png', '完工说明与验收异议');
    await clickText(host, 'main', '[role=dialog] button', '取消');

    // After-sales: a case's detail and each action mode, the refund with its preview and the
    // reversal editor in both modes.
    const caseIn = async (status: string) =>
      (
        await api.readStore<{ case_no: string }>(
          'SELECT case_no FROM after_sale_cases WHERE status = ? ORDER BY id LIMIT 1',
          status,
        )
      )[0]!.case_no;
    const caseDetail = async (caseNo: string) => {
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
    };
    const investigating = await caseIn('INVESTIGATING');
    await go('/order-operations/after-sales');
    await waitForText(host, 'main', '个售后单');
    await caseDetail(investigating);
    await shoot('order-operations--after-sales--detail.png', '个流转节点');
    const modes: [string, string, string][] = [
      ['追加调查记录', '处理记录详细内容', 'record'],
      ['非退款结案判定', '售后结论及处理依据', 'decide'],
    ];
    for (const [button, ready, name] of modes) {
      await clickText(host, 'main', '[role=dialog] button', button);
      await shoot(`order-operations--after-sales--${name}.png`, ready);
      await clickText(host, 'main', '[role=dialog] button', '取消');
      await caseDetail(investigating);
    }
    await clickText(host, 'main', '[role=dialog] button', '发起退款方案决策');
    await waitForText(host, 'main', '部分退款与打手冲正配置');
    await host.type('main', '[role=dialog] input[placeholder="请输入退款金额，如 50.00"]', '50');
    await waitFor('the providers filled in', () =>
      host
        .run<number>('main', 'return document.querySelectorAll("[data-rate-entry]").length;')
        .then((n) => (n > 0 ? true : undefined)),
    );
    await shoot('order-operations--after-sales--refund.png', '预计冲正');
    await clickText(host, 'main', '[role=dialog] button', '生成退款预演');
    await shoot('order-operations--after-sales--refund-preview.png', '退款预演计算完成');
    await clickText(host, 'main', '[role=dialog] button', '文本模式');
    await shoot('order-operations--after-sales--refund-text.png', '每行一项');
    await clickText(host, 'main', '[role=dialog] button', '取消');
    await caseDetail(await caseIn('SUBMITTED'));
    await clickText(host, 'main', '[role=dialog] button', '受理认领工单');
    await shoot('order-operations--after-sales--accept.png', '受理须知');
    await clickText(host, 'main', '[role=dialog] button', '取消');
    await caseDetail(await caseIn('AWAITING_SECOND_APPROVAL'));
    await clickText(host, 'main', '[role=dialog] button', '财务二审审批');
    await shoot('order-operations--after-sales--approve.png', '一审计划 planHash');
    await clickText(host, 'main', '[role=dialog] button', '取消');

    // The configuration editor with an open section and an edit error, and the list views of
    // readiness and access.
    const shootMain = async (name: string) => {
      await sleep(1500);
      await host.screenshot('main', join(out, name));
      console.log(`tour: ${name}`);
    };
    await host.run(
      'main',
      'location.hash = "#/system-management/configuration-domains/management?activeDomain=PAYMENT_SETTLEMENT";',
    );
    await waitForText(host, 'main', '生效边界：');
    await host.run(
      'main',
      `[...document.querySelectorAll('section > button')]
         .find((b) => b.textContent.trim().startsWith('提现审批'))?.click();`,
    );
    await host.type('main', 'input[aria-label="最低提现金额"]', '5');
    await waitForText(host, 'main', '最多输入 2 位小数');
    await shootMain('system-management--configuration-domains--management--edit-error.png');
    await host.run(
      'main',
      'location.hash = "#/system-management/configuration-domains/readiness";',
    );
    await clickText(host, 'main', 'button', '清单明细列表');
    await waitForText(host, 'main', '依赖项目');
    await shootMain('system-management--configuration-domains--readiness--list.png');
    await host.run('main', 'location.hash = "#/system-management/configuration-domains/access";');
    await clickText(host, 'main', 'button', '清单明细列表');
    await waitForText(host, 'main', '最近更新审计');
    await shootMain('system-management--configuration-domains--access--list.png');

    await tourCommunication(host, api, out);
    // System operations: the policy confirmation, the error text dialogs, the lookup result and
    // the retry dialog, and an audit difference.
    const closeDialog = async (label: string) => {
      await clickText(host, 'main', '[role=dialog] button', label);
      await waitFor('the dialog closed', () =>
        host
          .run<boolean>('main', 'return document.querySelector("[role=dialog]") === null;')
          .then((closed) => (closed ? true : undefined)),
      );
    };
    await host.run(
      'main',
      'location.hash = "#/system-management/security-configuration/api-encryption";',
    );
    await waitForText(host, 'main', '策略总数');
    await host.click(
      'main',
      '[data-operation-id="admin_get_admin_esports_v1_orders"] [role=switch]',
    );
    await waitForText(host, 'main', '生效影响');
    await shootMain('system-management--security-configuration--api-encryption--confirm.png');
    await closeDialog('取消');
    await host.run('main', 'location.hash = "#/system-management/error-messages";');
    await waitForText(host, 'main', 'auth.login.failed');
    await clickText(host, 'main', '[data-message-key="auth.login.failed"] button', '编辑');
    await waitForText(host, 'main', '允许变量：');
    await host.run(
      'main',
      `const t = document.querySelector('[role=dialog] textarea[aria-label="覆盖文案"]');
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(t, '订单 {{orderNo}} 登录失败');
       t.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await waitForText(host, 'main', '存在未允许的模板变量：orderNo');
    await shootMain('system-management--error-messages--edit.png');
    await closeDialog('取消');
    await clickText(host, 'main', '[data-message-key="auth.login.failed"] button', '变更历史');
    await waitForText(host, 'main', '文案变更历史');
    await shootMain('system-management--error-messages--history.png');
    await closeDialog('关闭');
    await host.click('main', '[data-error-type="ORDER"]');
    await clickText(host, 'main', '[data-message-key="order.not_found"] button', '恢复默认');
    await waitForText(host, 'main', '恢复会清空当前覆盖文案');
    await shootMain('system-management--error-messages--reset.png');
    await closeDialog('取消');
    await host.run('main', 'location.hash = "#/system-management/operations";');
    await host.type('main', 'input[placeholder="输入老板 V 号或打手 D 号"]', 'v10001');
    await clickText(host, 'main', 'button', '查询');
    await waitForText(host, 'main', '资料快照');
    await shootMain('system-management--operations--lookup.png');
    await clickText(host, 'main', '[role=tab]', '异常事件');
    await clickText(host, 'main', 'table button', '重试事件');
    await waitForText(host, 'main', '作为本次人工重试的审计依据');
    await shootMain('system-management--operations--retry.png');
    await closeDialog('取消');
    await host.run('main', 'location.hash = "#/system-management/audit-logs";');
    await clickText(host, 'main', 'table button', '查看差异');
    await waitForText(host, 'main', '字段差异');
    await shootMain('system-management--audit-logs--difference.png');
    await closeDialog('关闭');

    await tourCatalog(host, out);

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
