// The game catalog for an operator who may only read it: no switch, menu or create button, and
// a card still opens the attribute workbench.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { clickText, waitForText } from './signInFlow';

describe('game catalog, read only', () => {
  const app = appAgainstDevApi({ signInAs: 'auditor@krov.local' });

  it('shows the cards without any change control and opens the workbench', async () => {
    await app.host.run('main', 'location.hash = "#/product-management";');
    await waitForText(app.host, 'main', '王者荣耀');
    const controls = await app.host.run<Record<string, number>>(
      'main',
      `const count = (css, text) => [...document.querySelectorAll(css)]
         .filter((e) => text === undefined || e.textContent.trim() === text ||
           e.getAttribute('aria-label') === text).length;
       return {
         switches: count('article [role=switch]'),
         menus: count('button', '更多操作'),
         create: count('button', '新增游戏商品'),
         edit: count('article button', '编辑'),
         cards: count('article[role=button]'),
       };`,
    );
    expect(controls).toMatchObject({ switches: 0, menus: 0, create: 0, edit: 0 });
    expect(controls.cards).toBeGreaterThan(0);
    await clickText(app.host, 'main', 'article[role=button]', '打开 王者荣耀 属性结构工作台');
    await waitForText(app.host, 'main', '王者荣耀 · 属性结构工作台');
    await waitForText(app.host, 'main', '排位赛');
    const create = await app.host.run<boolean>(
      'main',
      "return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === '新增一级根属性');",
    );
    expect(create).toBe(false);
  });
});
