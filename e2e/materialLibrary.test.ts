// The material library in the real app against the demo devapi: a PNG chosen by script is sent
// to storage with its percentage, waits while validation is held and appears once released,
// with its SHA-256 in the store; made public, its address loads without sign-in; a private
// video previews through a signed address; a folder is created and deleted.
import { createHash } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { dialogClosed, fillDialogField as fill } from './lib/dialogs';
import { waitFor } from './lib/processes';
import { clickText, devControl, waitForText } from './signInFlow';

// A 2×3 RGB picture.
const PNG = Buffer.from(
  '89504e470d0a1a0a0000000d49484452000000020000000308020000000000000000000000' +
    '0049454e44ae426082',
  'hex',
);

describe('material library', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });
  const open = async () => {
    await app.host.run('main', 'location.hash = "#/product-management/material-library";');
    await waitForText(app.host, 'main', '项素材');
  };

  it('uploads a PNG that waits for held validation and appears once released', async () => {
    await open();
    const dir = mkdtempSync(join(tmpdir(), 'krov-material-'));
    const path = join(dir, 'e2e-hero.png');
    writeFileSync(path, PNG);
    await devControl(app.api.origin, 'POST', '/dev/v1/material-validation', { hold: true });

    await clickText(app.host, 'main', 'button', '上传素材');
    await waitForText(app.host, 'main', '上传新素材');
    await app.host.type('main', '[role=dialog] input[type=file]', path);
    await waitForText(app.host, 'main', '类型: image/png');
    await fill(app.host, '标签 (逗号分隔)', '测试，英雄');
    await clickText(app.host, 'main', '[role=dialog] button', '上传并校验');
    await waitForText(app.host, 'main', '请勿关闭窗口，系统正在确认隔离区文件完整性。');
    await waitFor('the upload percentage at 100', async () =>
      (await app.host.run<string>(
        'main',
        `return document.querySelector('[aria-label="上传进度"]')?.textContent ?? '';`,
      )) === '100%'
        ? true
        : undefined,
    );
    await waitFor('the session waiting for validation', async () => {
      const rows = await app.api.readStore<{ status: string }>(
        "SELECT status FROM material_uploads WHERE original_filename = 'e2e-hero.png'",
      );
      return rows[0]?.status === 'VALIDATING' ? true : undefined;
    });
    // Still open while held.
    await waitForText(app.host, 'main', '上传新素材');

    await devControl(app.api.origin, 'POST', '/dev/v1/material-validation', { hold: false });
    await waitForText(app.host, 'main', '素材已直传并完成后台格式与内容校验');
    await dialogClosed(app.host);
    const [stored] = await app.api.readStore<{ status: string; sha256: string; width: number }>(
      "SELECT status, sha256, width FROM material_assets WHERE original_filename = 'e2e-hero.png'",
    );
    expect(stored).toEqual({
      status: 'ACTIVE',
      sha256: createHash('sha256').update(PNG).digest('hex'),
      width: 2,
    });
    // The new asset is chosen: its details are open.
    await waitForText(app.host, 'main', '素材详情与规格');
    await waitForText(app.host, 'main', '2 × 3 px');
  });

  it('makes the new asset public and its address loads without sign-in', async () => {
    await clickText(app.host, 'main', '[aria-label="素材详情检视"] button', '设为公开');
    await waitForText(app.host, 'main', '素材已公开，任何人无需登录即可访问');
    const [asset] = await app.api.readStore<{ public_token: string; version: number }>(
      "SELECT public_token, version FROM material_assets WHERE original_filename = 'e2e-hero.png'",
    );
    expect(asset?.version).toBe(2);
    const shown = await app.host.run<string>(
      'main',
      `return document.querySelector('[aria-label="素材详情检视"] code[title]')?.textContent ?? '';`,
    );
    expect(shown.endsWith(asset!.public_token)).toBe(true);
    const served = await fetch(shown);
    expect(served.status).toBe(200);
    expect(Buffer.from(await served.arrayBuffer()).equals(PNG)).toBe(true);
  });

  it('previews a private video through a fresh signed address', async () => {
    await app.host.run('main', 'location.hash = "#/home";');
    await open();
    await app.host.run(
      'main',
      `const select = document.querySelector('[aria-label="素材类型"]');
       const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
       setter.call(select, 'VIDEO');
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await waitForText(app.host, 'main', '代练服务宣传短片');
    await clickText(app.host, 'main', 'article[aria-label="代练服务宣传短片"] button', '安全预览');
    await waitForText(app.host, 'main', '临时授权签名已签发，有效期');
    const src = await app.host.run<string>(
      'main',
      `return document.querySelector('[role=dialog] video')?.getAttribute('src') ?? '';`,
    );
    expect(src).toMatch(/\/kr-esports-files\/.+\?expires=\d+&signature=[0-9a-f]{64}$/);
    await clickText(app.host, 'main', '[role=dialog] button', '关闭');
    await dialogClosed(app.host);
  });

  it('creates and deletes a folder', async () => {
    await clickText(app.host, 'main', 'button', '新建文件夹');
    await fill(app.host, '目录名称', '  电竞周边  ');
    await clickText(app.host, 'main', '[role=dialog] button', '确认');
    await waitForText(app.host, 'main', '文件夹已保存');
    await dialogClosed(app.host);
    expect(
      await app.api.readStore('SELECT name FROM material_folders WHERE name = ?', '电竞周边'),
    ).toEqual([{ name: '电竞周边' }]);

    await clickText(app.host, 'main', 'nav[aria-label="素材目录"] button', '电竞周边');
    await clickText(app.host, 'main', 'button', '删除当前空文件夹');
    await waitForText(app.host, 'main', '确认删除空文件夹“电竞周边”吗？');
    await clickText(app.host, 'main', '[role=dialog] button', '确认');
    await waitForText(app.host, 'main', '空文件夹已删除');
    expect(
      await app.api.readStore("SELECT name FROM material_folders WHERE name LIKE '电竞周边%'"),
    ).toEqual([]);
  });
});
