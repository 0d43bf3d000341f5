// Tour shots of the product catalog: each game dialog, the first game's workbench with its node
// editor and delete question, the service-type dialogs, and the package panel and dialogs.
import { join } from 'node:path';
import type { HostSession } from './lib/host';
import { sleep, waitFor } from './lib/processes';
import { clickText, waitForText } from './signInFlow';

export async function tourCatalog(host: HostSession, out: string) {
  const go = (path: string) => host.run('main', 'location.hash = "#" + arguments[0];', path);
  const shoot = async (name: string, ready: string) => {
    await waitForText(host, 'main', ready);
    // Painting under Xvfb lags the page by up to a second.
    await sleep(1500);
    await host.screenshot('main', join(out, name));
    console.log(`tour: ${name}`);
  };
  const shootAndCancel = async (name: string, ready: string) => {
    await shoot(name, ready);
    await clickText(host, 'main', '[role=dialog] button', '取消');
  };
  const firstCode = (attribute: string) =>
    waitFor(`a [${attribute}]`, () =>
      host
        .run<string | null>(
          'main',
          'return document.querySelector(`[${arguments[0]}]`)?.getAttribute(arguments[0]) ?? null;',
          attribute,
        )
        .then((code) => code ?? undefined),
    );
  await go('/product-management');
  await clickText(host, 'main', 'button', '新增游戏商品');
  await shootAndCancel('product-management--game-create.png', '确认创建大类');
  const game = `[data-game-code="${await firstCode('data-game-code')}"]`;
  await host.click('main', `${game} [role=switch]`);
  await shoot('product-management--game-status.png', '变更原因');
  await clickText(host, 'main', '[role=dialog] button', '取消');
  await clickText(host, 'main', `${game} button`, '更多操作');
  await clickText(host, 'main', '[role=menuitem]', '删除游戏');
  await shootAndCancel('product-management--game-delete.png', '确认删除');
  await host.click('main', `${game}`);
  await waitForText(host, 'main', '新增一级根属性');
  const node = `[data-node-code="${await firstCode('data-node-code')}"]`;
  await shoot('product-management--workbench.png', '新增一级根属性');
  await host.click('main', node);
  await shoot('product-management--workbench--node-editor.png', '编辑属性节点');
  await clickText(host, 'main', 'button', '取消');
  await clickText(host, 'main', `${node} button`, '更多操作');
  await clickText(host, 'main', '[role=menuitem]', '删除属性');
  await shootAndCancel('product-management--workbench--node-delete.png', '确认删除');

  await go('/product-management/service-types');
  await clickText(host, 'main', 'button', '新增服务类型');
  await shootAndCancel('product-management--service-types--create.png', '确认创建服务类型');
  const type = `[data-service-type-code="${await firstCode('data-service-type-code')}"]`;
  await clickText(host, 'main', `${type} button`, '编辑');
  await shootAndCancel('product-management--service-types--edit.png', '保存服务类型资料');
  await host.run(
    'main',
    `[...document.querySelectorAll(arguments[0])]
       .find((b) => ['停用', '启用'].includes(b.textContent.trim()))?.click();`,
    `${type} button`,
  );
  await shootAndCancel('product-management--service-types--status.png', '变更原因说明 (选填)');
  await host.click('main', `${type} button[aria-label="删除服务类型"]`);
  await shootAndCancel('product-management--service-types--delete.png', '删除服务类型');

  await go('/product-management/packages');
  await waitForText(host, 'main', '商品套餐运营中心');
  await clickText(host, 'main', 'button', '新增套餐');
  await shootAndCancel('product-management--packages--create.png', '右侧配置工作台');
  const pack = `[data-package-code="${await firstCode('data-package-code')}"]`;
  await clickText(host, 'main', `${pack} button`, '编辑套餐与关联');
  await shootAndCancel('product-management--packages--edit.png', '保存套餐配置');
  await clickText(host, 'main', `${pack} button`, '复制套餐');
  await shootAndCancel('product-management--packages--copy.png', '新套餐代码');
  await clickText(host, 'main', `${pack} button`, '管理下单字段');
  await shoot('product-management--packages--fields.png', '字段决定用户下单时需要补充的资料');
  await clickText(host, 'main', '[role=dialog] button', '关闭');
  await host.run(
    'main',
    `[...document.querySelectorAll(arguments[0])]
       .find((b) => ['下架套餐', '重新上架'].includes(b.textContent.trim()))?.click();`,
    `${pack} button`,
  );
  await shootAndCancel('product-management--packages--status.png', '操作原因说明');
  await clickText(host, 'main', `${pack} button`, '删除套餐');
  await shootAndCancel('product-management--packages--delete.png', '删除原因（至少 5 个字）');
}
