// Reviews and appeals in the real app against the demo devapi: a review hidden with a reason,
// the review period of a completed unreviewed order reset, an appeal upheld with a new rating.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import type { HostSession } from './lib/host';
import { chooseInDialog, dialogClosed, fillDialogField as fill } from './lib/dialogs';
import { waitFor } from './lib/processes';
import { clickText, waitForText } from './signInFlow';

async function shown(host: HostSession, css: string) {
  await waitFor(css, () =>
    host
      .run<boolean>('main', 'return document.querySelector(arguments[0]) !== null;', css)
      .then((found) => (found ? true : undefined)),
  );
}

describe('reviews and appeals', () => {
  const app = appAgainstDevApi({ signInAs: 'support@krov.local' });

  it('"隐藏评价" with a reason hides the review and moves its version on', async () => {
    const [target] = await app.api.readStore<{ document_id: string; version: number }>(
      `SELECT document_id, version FROM reviews WHERE status = 'VISIBLE'
       ORDER BY submitted_at DESC, id DESC LIMIT 1`,
    );
    await app.host.run('main', 'location.hash = "#/order-operations/reviews/list";');
    await waitForText(app.host, 'main', '条评价');
    const row = `tr[data-review-id="${target!.document_id}"]`;
    await shown(app.host, row);
    await clickText(app.host, 'main', `${row} button`, '隐藏评价');
    await waitForText(app.host, 'main', '列表快照版本');
    await fill(app.host, '处理原因', '评价含有辱骂内容');
    await clickText(app.host, 'main', '[role=dialog] button', '确认隐藏评价');
    await waitForText(app.host, 'main', '评价已隐藏');
    await dialogClosed(app.host);
    const [after] = await app.api.readStore<{ status: string; version: number }>(
      'SELECT status, version FROM reviews WHERE document_id = ?',
      target!.document_id,
    );
    expect(after).toEqual({ status: 'HIDDEN', version: target!.version + 1 });
  });

  it('resets the review period of a completed order nobody reviewed', async () => {
    const [order] = await app.api.readStore<{ order_no: string }>(
      `SELECT o.order_no FROM orders o WHERE o.status = 'COMPLETED' AND o.order_no NOT LIKE 'KB%'
         AND NOT EXISTS (SELECT 1 FROM reviews r WHERE r.order_id = o.id) ORDER BY o.id LIMIT 1`,
    );
    await clickText(app.host, 'main', 'button', '重置评价期限');
    await fill(app.host, '订单编号', order!.order_no);
    await clickText(app.host, 'main', '[role=dialog] button', '读取');
    await waitForText(app.host, 'main', '尚未评价');
    await fill(app.host, '重置原因', '老板申请延长评价期');
    await clickText(app.host, 'main', '[role=dialog] button', '确认重置');
    await waitForText(app.host, 'main', '评价期限已重置至 ');
    await dialogClosed(app.host);
    const [facts] = await app.api.readStore<{ review_deadline_at: number; version: number }>(
      `SELECT f.review_deadline_at, o.version FROM orders o JOIN order_facts f ON f.order_id = o.id
       WHERE o.order_no = ?`,
      order!.order_no,
    );
    expect(facts!.review_deadline_at).toBeGreaterThan(Date.now() + 6 * 24 * 3600 * 1000);
  });

  it('upholding an appeal with a new rating changes the rating of its review', async () => {
    const [appeal] = await app.api.readStore<{
      document_id: string;
      suggested_rating: number;
      review_id: string;
      rating: number;
    }>(
      `SELECT a.document_id, a.suggested_rating, r.document_id AS review_id, r.rating
       FROM review_appeals a JOIN reviews r ON r.id = a.review_id
       WHERE a.status = 'PENDING' AND a.expected_action = 'MODIFY_RATING'
         AND a.suggested_rating <> r.rating
       ORDER BY a.submitted_at, a.id LIMIT 1`,
    );
    await app.host.run('main', 'location.hash = "#/order-operations/reviews/appeals";');
    await waitForText(app.host, 'main', '个申诉');
    const row = `tr[data-appeal-id="${appeal!.document_id}"]`;
    await shown(app.host, row);
    await clickText(app.host, 'main', `${row} button`, '处理申诉');
    await waitForText(app.host, 'main', '打手诉求');
    await chooseInDialog(app.host, '处理结论', '支持申诉');
    await waitForText(app.host, 'main', '处理后星级');
    await fill(app.host, '裁决原因', '聊天记录证明老板误操作');
    await clickText(app.host, 'main', '[role=dialog] button', '提交裁决');
    await waitForText(app.host, 'main', '申诉已判定成立并执行处理');
    await dialogClosed(app.host);
    const [after] = await app.api.readStore<{
      status: string;
      applied_action: string;
      rating: number;
    }>(
      `SELECT a.status, a.applied_action, r.rating FROM review_appeals a
       JOIN reviews r ON r.id = a.review_id WHERE a.document_id = ?`,
      appeal!.document_id,
    );
    expect(after).toEqual({
      status: 'UPHELD',
      applied_action: 'MODIFY_RATING',
      rating: appeal!.suggested_rating,
    });
  });
});
