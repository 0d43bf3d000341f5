// The command palette in the real app: Ctrl+K, a few keys and Enter open a screen or an order.
import { describe, expect, it } from 'vitest';
import { appAgainstDevApi } from './appUnderTest';
import { waitFor } from './lib/processes';
import { waitForText } from './signInFlow';

const CTRL_K = '\uE009k\uE000';
const ENTER = '\uE007';
const FIELD = '[cmdk-input]';

describe('command palette', () => {
  const app = appAgainstDevApi({ signInAs: 'admin@krov.local' });

  const route = () =>
    app.host.run<string>('main', 'return location.hash.replace(/^#/, "").split("?")[0];');

  async function openPalette(): Promise<void> {
    await app.host.type('main', 'button[aria-label^="搜索页面与订单"]', CTRL_K);
    await waitFor('the focused palette field', () =>
      app.host
        .run<boolean>(
          'main',
          'return document.activeElement?.matches(arguments[0]) ?? false;',
          FIELD,
        )
        .then((focused) => (focused ? true : undefined)),
    );
  }

  /** The option the field announces as active, once it is `label`. */
  async function waitForActive(label: string): Promise<void> {
    await waitFor(`"${label}" active`, () =>
      app.host
        .run<string | null>(
          'main',
          `const field = document.querySelector(arguments[0]);
           const id = field?.getAttribute('aria-activedescendant');
           const option = id ? document.getElementById(id) : null;
           return option?.getAttribute('aria-selected') === 'true' ? option.textContent : null;`,
          FIELD,
        )
        .then((text) => (text?.includes(label) ? true : undefined)),
    );
  }

  it('opens the order list from the pinyin initials "ddgl"', async () => {
    await openPalette();
    await app.host.type('main', FIELD, 'ddgl');
    await waitForActive('订单管理');
    await app.host.type('main', FIELD, ENTER);
    await waitFor('the order list', async () =>
      (await route()) === '/order-operations/orders' ? true : undefined,
    );
    // Closed, the palette stays built but is neither shown nor reachable.
    expect(
      await app.host.run<boolean>(
        'main',
        `const field = document.querySelector(arguments[0]);
         return field !== null && getComputedStyle(field).visibility !== 'hidden' &&
           !field.closest('[inert]');`,
        FIELD,
      ),
    ).toBe(false);
  });

  it('opens the detail of an order typed by its number', async () => {
    await app.host.run('main', 'location.hash = "#/order-operations/orders";');
    const orderNo = await waitFor('a seeded order number', () =>
      app.host
        .run<string | null>(
          'main',
          `return document.querySelector('table[aria-label="订单列表"] tbody tr[data-order-no]')?.dataset.orderNo ?? null;`,
        )
        .then((no) => no ?? undefined),
    );
    await openPalette();
    await app.host.type('main', FIELD, orderNo);
    await waitForActive(`打开订单 ${orderNo}`);
    await app.host.type('main', FIELD, ENTER);
    await waitFor('the order detail', async () =>
      /^\/order-operations\/orders\/(?!views\/)[^/]+$/.test(await route()) ? true : undefined,
    );
    await waitForText(app.host, 'main', orderNo);
  });
});
