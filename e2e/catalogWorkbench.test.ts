// The attribute workbench in the real app against the demo devapi: opened from a game card, a
// root and a child with an uploaded image added, a save refused after another admin changed the
// tree, and a node deleted with a reason.
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { dialogClosed, fillDialogField } from './lib/dialogs';
import { waitFor } from './lib/processes';
import { clickText, waitForText } from './signInFlow';

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

describe('attribute workbench', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });
  const row = (code: string) => `[data-node-code="${code}"]`;
  // The editor is a section, not a dialog: its fields are found by their label.
  const field = async (label: string) => {
    const marker = `e2e-${Math.random().toString(36).slice(2)}`;
    await waitFor(`field "${label}"`, () =>
      app.host
        .run<boolean>(
          'main',
          `const [text, marker] = arguments;
           const l = [...document.querySelectorAll('label')].find((e) => e.textContent.trim() === text);
           const f = l && document.getElementById(l.htmlFor);
           if (!f) return false;
           f.setAttribute('data-e2e', marker);
           return true;`,
          label,
          marker,
        )
        .then((found) => (found ? true : undefined)),
    );
    return `[data-e2e="${marker}"]`;
  };
  const tree = async () => {
    const rows = await app.api.readStore<{
      code: string;
      parent: string | null;
      icon: string | null;
    }>(
      `SELECT n.code, p.code AS parent, n.icon_file_id AS icon FROM attribute_nodes n
       JOIN games g ON g.id = n.game_id LEFT JOIN attribute_nodes p ON p.id = n.parent_id
       WHERE g.code = 'honor-of-kings'`,
    );
    const [game] = await app.api.readStore<{ version: number; id: string }>(
      "SELECT attribute_config_version AS version, document_id AS id FROM games WHERE code = 'honor-of-kings'",
    );
    return { rows, version: game!.version, gameId: game!.id };
  };

  it('opens from the card and adds a root, then a child with an uploaded image', async () => {
    const before = await tree();
    await app.host.run('main', 'location.hash = "#/product-management";');
    await clickText(app.host, 'main', 'article[role=button]', '打开 王者荣耀 属性结构工作台');
    await waitForText(app.host, 'main', '王者荣耀 · 属性结构工作台');
    await waitForText(app.host, 'main', '排位赛');

    await clickText(app.host, 'main', 'button', '新增一级根属性');
    await app.host.type('main', await field('属性名称'), '全面战场');
    await app.host.type('main', await field('属性编码 (Code)'), 'Zone_Full');
    await clickText(app.host, 'main', 'button', '创建属性');
    await waitForText(app.host, 'main', '新属性已成功创建');
    await waitFor('the new root in the tree', () =>
      app.host
        .run<boolean>(
          'main',
          'return document.querySelector(arguments[0]) !== null;',
          row('zone_full'),
        )
        .then((found) => (found ? true : undefined)),
    );

    await clickText(app.host, 'main', `${row('zone_full')} button`, '添加子属性');
    await waitForText(app.host, 'main', '新增「全面战场」的子属性');
    await app.host.type('main', await field('属性名称'), '航天基地');
    await app.host.type('main', await field('属性编码 (Code)'), 'map_aerospace');
    const image = join(tmpdir(), `catalog-e2e-${Date.now()}.png`);
    writeFileSync(image, PNG);
    await app.host.type('main', await field('属性主图标'), image);
    await waitFor('the uploaded icon id', async () => {
      const uploaded = await app.api.readStore<{ document_id: string }>(
        "SELECT document_id FROM business_files WHERE purpose = 'GAME_ATTRIBUTE_ASSET'",
      );
      const id = uploaded[0]?.document_id;
      if (!id) return undefined;
      const shown = await app.host.run<boolean>(
        'main',
        'return document.body.innerText.includes(arguments[0]);',
        id,
      );
      return shown ? true : undefined;
    });
    await clickText(app.host, 'main', 'button', '创建属性');
    await waitForText(app.host, 'main', '新属性已成功创建');

    const after = await tree();
    expect(after.version).toBe(before.version + 2);
    expect(after.rows).toContainEqual({ code: 'zone_full', parent: null, icon: null });
    const child = after.rows.find((r) => r.code === 'map_aerospace');
    expect(child?.parent).toBe('zone_full');
    expect(child?.icon).toEqual(expect.any(String));
  });

  it('shows the refusal when another admin saved the tree first, and keeps the tree shown', async () => {
    await app.host.click('main', row('zone_full'));
    await waitForText(app.host, 'main', '编辑属性节点');
    const name = await field('属性名称');
    await app.host.type('main', name, '·改');

    // Another admin saves the tree meanwhile.
    const { gameId } = await tree();
    const login = await fetch(`${app.api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        email: 'admin@krov.local',
        password: 'KrovAdmin2026',
        deviceId: 'e2e-other-admin',
      }),
    });
    const token = ((await login.json()) as { data: { token: string } }).data.token;
    const auth = { authorization: `Bearer ${token}`, 'content-type': 'application/json' };
    const read = await fetch(`${app.api.origin}/esports/v1/games/${gameId}/attribute-tree`, {
      headers: auth,
    });
    const current = ((await read.json()) as { data: { configVersion: number; nodes: ReadNode[] } })
      .data;
    interface Ref {
      documentId: string;
    }
    interface ReadNode {
      icon: Ref | null;
      assets: Ref[];
      serviceTypes: Ref[];
      options: (Record<string, unknown> & { icon: Ref | null; assets: Ref[] })[];
      children: ReadNode[];
      [key: string]: unknown;
    }
    const strip = (node: ReadNode): Record<string, unknown> => {
      const { icon, assets, serviceTypes, children, options, ...rest } = node;
      return {
        ...rest,
        iconFileId: icon?.documentId ?? null,
        assetFileIds: assets.map((a) => a.documentId),
        serviceTypeIds: serviceTypes.map((t) => t.documentId),
        options: options.map(({ icon: i, assets: a, ...o }) => ({
          ...o,
          iconFileId: i?.documentId ?? null,
          assetFileIds: a.map((x) => x.documentId),
        })),
        children: children.map(strip),
      };
    };
    const other = await fetch(`${app.api.origin}/esports/v1/games/${gameId}/attribute-tree/batch`, {
      method: 'POST',
      headers: auth,
      body: JSON.stringify({
        expectedVersion: current.configVersion,
        nodes: current.nodes.map(strip),
        optionLinks: [],
      }),
    });
    expect(other.status).toBe(200);

    await clickText(app.host, 'main', 'button', '保存属性修改');
    await waitForText(app.host, 'main', '属性树已被其他管理员更新，请刷新后重试');
    const names = await app.api.readStore<{ name: string }>(
      "SELECT name FROM attribute_nodes WHERE code = 'zone_full'",
    );
    expect(names).toEqual([{ name: '全面战场' }]);
    await clickText(app.host, 'main', 'button', '取消');
  });

  it('deletes a node with a reason', async () => {
    await clickText(app.host, 'main', 'button', '刷新属性树');
    await clickText(app.host, 'main', `${row('map_aerospace')} button`, '更多操作');
    await clickText(app.host, 'main', '[role=menuitem]', '删除属性');
    await fillDialogField(app.host, '删除原因 (至少 5 个字)', '地图已下线不再提供');
    await clickText(app.host, 'main', '[role=dialog] button', '确认删除');
    await waitForText(app.host, 'main', '属性及其子树已删除，打手相关绑定已自动解除');
    await dialogClosed(app.host);
    const left = await app.api.readStore<{ n: number }>(
      "SELECT COUNT(*) AS n FROM attribute_nodes WHERE code = 'map_aerospace'",
    );
    expect(left).toEqual([{ n: 0 }]);
  });
});
