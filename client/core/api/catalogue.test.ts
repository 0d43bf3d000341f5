import { describe, expect, it } from 'vitest';
import operations from '@contract/operations.json';
import { buildOperationPath, isOperationKey, operation, type OperationKey } from './catalogue';

describe('operation', () => {
  it('gives id, method, path and list flag by key', () => {
    expect(operation('ordersList')).toEqual({
      operationId: 'admin_get_admin_esports_v1_orders',
      method: 'GET',
      path: '/esports/v1/orders',
      list: true,
    });
    expect(operation('communicationConversationClaim')).toEqual({
      operationId: 'communication_admin_post_claim',
      method: 'POST',
      path: '/admin/communication-center/v1/conversations/{conversationId}/claim',
      list: false,
    });
  });

  it('knows its keys', () => {
    expect(isOperationKey('strapiHealth')).toBe(true);
    expect(isOperationKey('toString')).toBe(false);
    expect(isOperationKey('')).toBe(false);
  });
});

describe('buildOperationPath', () => {
  it.each<[OperationKey, Record<string, string | number>, string]>([
    ['ordersList', {}, '/esports/v1/orders'],
    ['ordersGet', { orderId: 'ord_01' }, '/esports/v1/orders/ord_01'],
    ['quotesRestore', { orderId: 'o1', quoteId: 7 }, '/esports/v1/orders/o1/quotes/7/restore'],
    [
      'serviceProvidersGet',
      { service_providerId: 'sp/1?x#y' },
      '/esports/v1/service-providers/sp%2F1%3Fx%23y',
    ],
    [
      'errorMessageGet',
      { key: 'ORDER.NOT FOUND' },
      '/admin/error-message-center/v1/messages/ORDER.NOT%20FOUND',
    ],
    ['userLookup', { businessNo: '%2e%2e' }, '/esports/v1/users/%252e%252e'],
    [
      'dictionariesGet',
      { code: '订单状态' },
      '/esports/v1/dictionaries/%E8%AE%A2%E5%8D%95%E7%8A%B6%E6%80%81',
    ],
    ['ordersGet', { orderId: 'o1', unused: 'x' }, '/esports/v1/orders/o1'],
  ])('%s with %j is %s', (key, params, path) => {
    expect(buildOperationPath(key, params)).toBe(path);
  });

  it.each<[string, OperationKey, Record<string, string | number>, string]>([
    ['a missing parameter', 'ordersGet', {}, 'missing path parameter "orderId"'],
    ['the second of two missing', 'quotesRestore', { orderId: 'o1' }, '"quoteId"'],
    ['an empty value', 'ordersGet', { orderId: '' }, 'missing path parameter "orderId"'],
    [
      'a differently spelled name',
      'serviceProvidersGet',
      { serviceProviderId: 'a' },
      '"service_providerId"',
    ],
    ['a dot', 'userLookup', { businessNo: '.' }, 'dot segment'],
    ['two dots', 'catalogGamesDelete', { gameId: '..' }, 'dot segment'],
    ['a non-finite number', 'ordersGet', { orderId: Number.NaN }, 'non-finite'],
  ])('refuses %s', (_case, key, params, message) => {
    expect(() => buildOperationPath(key, params)).toThrow(message);
  });

  it('does not read parameters from the prototype chain', () => {
    const params = Object.create({ orderId: 'inherited' }) as Record<string, string>;
    expect(() => buildOperationPath('ordersGet', params)).toThrow('"orderId"');
  });

  it('fills a template for every catalogue entry', () => {
    const sample = (name: string) => `v-${name}`;
    for (const key of Object.keys(operations) as OperationKey[]) {
      const { path } = operation(key);
      const names = [...path.matchAll(/\{([^}]+)\}/g)].map((m) => m[1] ?? '');
      const filled = buildOperationPath(key, Object.fromEntries(names.map((n) => [n, sample(n)])));
      expect(filled, key).toBe(path.replace(/\{([^}]+)\}/g, (_m, n: string) => sample(n)));
    }
  });
});
