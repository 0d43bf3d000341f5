// The game catalog in the real app against the demo devapi: a game created from typed input,
// its enabling refused by the server, a game disabled and enabled again with a reason, a card
// opening the attribute workbench, and a game deleted with a reason; a service type bound to
// the new game in its dialog lets the game be enabled.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { dialogClosed, fillDialogField as fill } from './lib/dialogs';
import { clickText, waitForText } from './signInFlow';

describe('game catalog', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });
  const card = (code: string) => `[data-game-code="${code}"]`;

  it('creates a game from typed input, disabled, and shows the refusal to enable it', async () => {
    await app.host.run('main', 'location.hash = "#/product-management";');
    await waitForText(app.host, 'main', '个游戏服务大类');
    await clickText(app.host, 'main', 'button', '新增游戏商品');
    await fill(app.host, '商品编码', ' Delta-Force ');
    await fill(app.host, '游戏名称', '三角洲行动');
    await clickText(app.host, 'main', '[role=dialog] button', '确认创建大类');
    await waitForText(app.host, 'main', '游戏商品已创建，默认处于停用状态');
    await dialogClosed(app.host);
    const [stored] = await app.api.readStore<{ code: string; status: string }>(
      "SELECT code, status FROM games WHERE name = '三角洲行动'",
    );
    expect(stored).toEqual({ code: 'delta-force', status: 'DISABLED' });

    await clickText(app.host, 'main', `${card('delta-force')} button`, '更多操作');
    await clickText(app.host, 'main', '[role=menuitem]', '启用大类');
    await fill(app.host, '变更原因', '准备上线');
    await clickText(app.host, 'main', '[role=dialog] button', '确认启用');
    await waitForText(
      app.host,
      'main',
      '启用失败：游戏本身或其属性至少需要绑定一个已启用的服务类型',
    );
    await clickText(app.host, 'main', '[role=dialog] button', '取消');
    await dialogClosed(app.host);
  });

  it('binds a service type to the new game in the service-type dialog, then enables the game', async () => {
    await app.host.run('main', 'location.hash = "#/product-management/service-types";');
    await clickText(app.host, 'main', '[data-service-type-code="rank-boost"] button', '编辑');
    await waitForText(app.host, 'main', '编辑服务类型: 段位代练');
    await app.host.type('main', '[role=dialog] input[placeholder="筛选游戏..."]', 'delta');
    await app.host.click('main', '[role=dialog] [role=group] ul input[type=checkbox]');
    await clickText(app.host, 'main', '[role=dialog] button', '保存服务类型资料');
    await waitForText(app.host, 'main', '服务类型资料已更新');
    await dialogClosed(app.host);
    const bound = await app.api.readStore<{ code: string }>(
      `SELECT g.code FROM game_service_types gst JOIN games g ON g.id = gst.game_id
       JOIN service_types t ON t.id = gst.service_type_id WHERE t.code = 'rank-boost'`,
    );
    expect(bound.map((row) => row.code)).toContain('delta-force');

    await app.host.run('main', 'location.hash = "#/product-management";');
    await clickText(app.host, 'main', `${card('delta-force')} [role=switch]`, '已停用');
    await fill(app.host, '变更原因', '已绑定服务类型准备上线');
    await clickText(app.host, 'main', '[role=dialog] button', '确认启用');
    await waitForText(app.host, 'main', '游戏商品已启用');
    await dialogClosed(app.host);
    const [game] = await app.api.readStore<{ status: string; reason: string }>(
      `SELECT g.status, a.reason FROM games g JOIN audit_logs a ON a.target_id = g.document_id
       WHERE g.code = 'delta-force' AND a.action = 'GAME_STATUS_CHANGED'`,
    );
    expect(game).toEqual({ status: 'ENABLED', reason: '已绑定服务类型准备上线' });
  });

  it('disables and enables a game with a reason that the audit keeps', async () => {
    await clickText(app.host, 'main', `${card('honor-of-kings')} [role=switch]`, '已启用');
    await fill(app.host, '变更原因', '版本维护暂停接单');
    await clickText(app.host, 'main', '[role=dialog] button', '确认停用');
    await waitForText(app.host, 'main', '游戏商品已停用');
    await dialogClosed(app.host);
    await clickText(app.host, 'main', `${card('honor-of-kings')} [role=switch]`, '已停用');
    await fill(app.host, '变更原因', '维护结束恢复接单');
    await clickText(app.host, 'main', '[role=dialog] button', '确认启用');
    await waitForText(app.host, 'main', '游戏商品已启用');
    await dialogClosed(app.host);
    const audit = await app.api.readStore<{ reason: string; after_summary: string }>(
      `SELECT a.reason, a.after_summary FROM audit_logs a JOIN games g ON g.document_id = a.target_id
       WHERE g.code = 'honor-of-kings' AND a.action = 'GAME_STATUS_CHANGED' ORDER BY a.id`,
    );
    expect(audit.map((row) => row.reason)).toEqual(['版本维护暂停接单', '维护结束恢复接单']);
    const [game] = await app.api.readStore<{ status: string }>(
      "SELECT status FROM games WHERE code = 'honor-of-kings'",
    );
    expect(game).toEqual({ status: 'ENABLED' });
  });

  it('deletes a game with a reason', async () => {
    await clickText(app.host, 'main', `${card('delta-force')} button`, '更多操作');
    await clickText(app.host, 'main', '[role=menuitem]', '删除游戏');
    await fill(app.host, '删除原因（至少 5 个字）', '录入错误需要删除');
    await clickText(app.host, 'main', '[role=dialog] button', '确认删除');
    await waitForText(app.host, 'main', '游戏已删除，打手相关游戏与属性绑定已自动解除');
    await dialogClosed(app.host);
    const left = await app.api.readStore<{ n: number }>(
      "SELECT COUNT(*) AS n FROM games WHERE code = 'delta-force'",
    );
    expect(left).toEqual([{ n: 0 }]);
  });

  it('opens the attribute workbench from a card', async () => {
    await clickText(app.host, 'main', 'article[role=button]', '打开 王者荣耀 属性结构工作台');
    await waitForText(app.host, 'main', '属性结构工作台');
    const hash = await app.host.run<string>('main', 'return location.hash;');
    expect(hash).toMatch(/^#\/product-management\/games\/[^/]+\/attributes$/);
  });
});
