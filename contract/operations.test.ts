import { describe, expect, it } from 'vitest';
import operations from './operations.json';
import operationsText from './operations.json?raw';
import {
  adminOperationId,
  centreModuleOf,
  centreOperationIdPrefix,
  isHttpMethod,
  type HttpMethod,
} from './operationId';
import { parsePathTemplate, pathParameterNames, pathShape } from './pathTemplate';

const entries = Object.entries(operations);

const AREA_SIZES: Record<string, number> = {
  session: 14,
  system: 28,
  communication: 17,
  catalog: 39,
  orders: 47,
  dictionaries: 8,
  finance: 41,
  accounts: 43,
};

// Centre modules choose their own operation names, so these are checked by name.
const CENTRE_OPERATION_IDS = [
  'api_encryption_admin_get_policies',
  'api_encryption_admin_patch_policy',
  'communication_admin_delete_attachment',
  'communication_admin_get_assignees',
  'communication_admin_get_attachment_access_url',
  'communication_admin_get_capabilities',
  'communication_admin_get_conversation',
  'communication_admin_get_conversations',
  'communication_admin_get_messages',
  'communication_admin_get_queue_summary',
  'communication_admin_post_attachment',
  'communication_admin_post_claim',
  'communication_admin_post_close',
  'communication_admin_post_direct_conversation',
  'communication_admin_post_direct_conversation_message',
  'communication_admin_post_message',
  'communication_admin_post_read',
  'communication_admin_post_realtime_ticket',
  'communication_admin_post_transfer',
  'configuration_admin_get_domain',
  'configuration_admin_get_domain_history',
  'configuration_admin_get_domains',
  'configuration_admin_get_history',
  'configuration_admin_get_readiness',
  'configuration_admin_patch_domain',
  'error_message_admin_get_history',
  'error_message_admin_get_message',
  'error_message_admin_get_messages',
  'error_message_admin_get_types',
  'error_message_admin_patch_message',
  'error_message_admin_post_reset',
  'notification_admin_delete_push_installation',
  'notification_admin_get_announcements',
  'notification_admin_get_notifications',
  'notification_admin_patch_announcement',
  'notification_admin_post_announcement',
  'notification_admin_post_announcement_cancel',
  'notification_admin_post_announcement_publish',
  'notification_admin_post_notification_read',
  'notification_admin_post_read_all',
  'notification_admin_put_push_installation',
  'payment_admin_get_commission_rate_plans',
  'payment_admin_get_fund_transfers',
  'payment_admin_get_ledger',
  'payment_admin_get_me_payment_password',
  'payment_admin_get_payment_orders',
  'payment_admin_get_service_provider_rate_bindings',
  'payment_admin_get_withdrawals',
  'payment_admin_patch_commission_rate_plan',
  'payment_admin_post_commission_rate_plan',
  'payment_admin_post_fund_transfer',
  'payment_admin_post_fund_transfer_reject',
  'payment_admin_post_fund_transfer_second_approve',
  'payment_admin_post_service_provider_rate_binding',
  'payment_admin_post_withdrawal_approve',
  'payment_admin_post_withdrawal_reject',
  'payment_admin_post_withdrawal_second_approve',
  'payment_admin_put_me_payment_password',
  'strapi_get_health',
];

function methodOf(key: string, method: string): HttpMethod {
  if (!isHttpMethod(method)) throw new Error(`${key}: unknown method ${method}`);
  return method;
}

describe('path templates', () => {
  it.each([
    ['/esports/v1/orders', []],
    ['/esports/v1/orders/{orderId}/assign', ['orderId']],
    ['/esports/v1/service-providers/{service_providerId}', ['service_providerId']],
    ['/esports/v1/orders/{orderId}/quotes/{quoteId}/restore', ['orderId', 'quoteId']],
    ['/_health', []],
  ])('%s has parameters %j', (template, names) => {
    expect(pathParameterNames(template)).toEqual(names);
  });

  it.each([
    ['no leading slash', 'esports/v1/orders'],
    ['two leading slashes', '//esports/v1/orders'],
    ['empty segment', '/esports//orders'],
    ['trailing slash', '/esports/v1/orders/'],
    ['empty parameter', '/esports/v1/orders/{}'],
    ['parameter inside a segment', '/esports/v1/orders-{orderId}'],
    ['unclosed parameter', '/esports/v1/orders/{orderId'],
    ['parameter starting with a digit', '/esports/v1/orders/{1d}'],
    ['repeated parameter', '/esports/v1/orders/{id}/items/{id}'],
    ['space in a literal', '/esports/v1/or ders'],
  ])('rejects a template with %s', (_case, template) => {
    expect(() => parsePathTemplate(template)).toThrow();
  });
});

describe('operation naming', () => {
  it.each<[HttpMethod, string, string]>([
    ['GET', '/esports/v1/dashboard/todos', 'admin_get_admin_esports_v1_dashboard_todos'],
    ['POST', '/admin/access-token', 'admin_post_admin_access_token'],
    ['GET', '/admin/users/me', 'admin_get_admin_users_me'],
    [
      'POST',
      '/esports/v1/orders/{orderId}/acceptance-arbitration',
      'admin_post_admin_esports_v1_orders_orderId_acceptance_arbitration',
    ],
    [
      'PATCH',
      '/esports/v1/dictionaries/{code}/items/{value}',
      'admin_patch_admin_esports_v1_dictionaries_code_items_value',
    ],
    [
      'GET',
      '/admin/business-semantics/v1/dictionaries',
      'admin_get_admin_business_semantics_v1_dictionaries',
    ],
  ])('%s %s is %s', (method, path, id) => {
    expect(adminOperationId(method, path)).toBe(id);
  });

  it.each([
    ['/admin/communication-center/v1/conversations/{conversationId}/claim', 'communication'],
    ['/admin/payment-center/v1/withdrawals', 'payment'],
    ['/_health', 'strapi'],
    ['/_healthz', undefined],
    ['/admin/business-semantics/v1/dictionaries', undefined],
    ['/esports/v1/orders', undefined],
  ])('%s belongs to module %s', (path, module) => {
    expect(centreModuleOf(path)).toBe(module);
  });

  it('writes the centre prefix with the method, and strapi without "admin"', () => {
    expect(centreOperationIdPrefix('error_message', 'PATCH')).toBe('error_message_admin_patch_');
    expect(centreOperationIdPrefix('strapi', 'GET')).toBe('strapi_get_');
  });
});

describe('operation catalogue', () => {
  it('holds every operation once, by area', () => {
    expect(entries).toHaveLength(237);
    const sizes: Record<string, number> = {};
    for (const [, op] of entries) sizes[op.area] = (sizes[op.area] ?? 0) + 1;
    expect(sizes).toEqual(AREA_SIZES);
  });

  it('has no key written twice (a later one would silently replace the earlier)', () => {
    expect(operationsText.match(/"operationId"\s*:/g)).toHaveLength(entries.length);
  });

  it('maps every key to its own operationId', () => {
    const owners = new Map<string, string[]>();
    for (const [key, op] of entries)
      owners.set(op.operationId, [...(owners.get(op.operationId) ?? []), key]);
    const shared = [...owners].filter(([, keys]) => keys.length > 1);
    expect(shared).toEqual([]);
  });

  it('spells keys, ids and fields in the expected forms', () => {
    for (const [key, op] of entries) {
      expect(key, key).toMatch(/^[a-z][A-Za-z0-9]*$/);
      expect(op.operationId, key).toMatch(/^[a-z][a-z0-9]*(_[A-Za-z0-9]+)+$/);
      // `upload` marks the file uploads, which keep their own encryption rule.
      expect(
        Object.keys(op)
          .filter((field) => field !== 'upload')
          .sort(),
        key,
      ).toEqual(['area', 'list', 'method', 'operationId', 'path']);
      expect(isHttpMethod(op.method), key).toBe(true);
      expect(typeof op.list, key).toBe('boolean');
      if ('upload' in op) expect(op.upload, key).toBe(true);
    }
  });

  it('has well-formed paths', () => {
    for (const [key, op] of entries) {
      expect(() => parsePathTemplate(op.path), key).not.toThrow();
    }
  });

  it('names every admin-family operation after its method and path', () => {
    const wrong = entries
      .filter(([, op]) => centreModuleOf(op.path) === undefined)
      .filter(([key, op]) => adminOperationId(methodOf(key, op.method), op.path) !== op.operationId)
      .map(([key, op]) => `${key}: ${op.method} ${op.path} is not ${op.operationId}`);
    expect(wrong).toEqual([]);
  });

  it('gives every centre operation the prefix of its module and method', () => {
    const wrong = entries.flatMap(([key, op]) => {
      const module = centreModuleOf(op.path);
      if (module === undefined) return [];
      const prefix = centreOperationIdPrefix(module, methodOf(key, op.method));
      return op.operationId.startsWith(prefix) && op.operationId.length > prefix.length
        ? []
        : [`${key}: ${op.operationId} lacks ${prefix}`];
    });
    expect(wrong).toEqual([]);
  });

  it('never gives two operations of one method the same route', () => {
    const routes = new Map<string, string>();
    const clashes: string[] = [];
    for (const [key, op] of entries) {
      const route = `${op.method} ${pathShape(op.path)}`;
      const earlier = routes.get(route);
      if (earlier !== undefined) clashes.push(`${earlier} and ${key}: ${route}`);
      routes.set(route, key);
    }
    expect(clashes).toEqual([]);
  });

  it('holds exactly the centre operations the server names', () => {
    const centreIds = entries
      .filter(([, op]) => centreModuleOf(op.path) !== undefined)
      .map(([, op]) => op.operationId)
      .sort();
    expect(centreIds).toEqual(CENTRE_OPERATION_IDS);
  });

  it('pages only through reads', () => {
    const writes = entries.filter(([, op]) => op.list && op.method !== 'GET').map(([key]) => key);
    expect(writes).toEqual([]);
  });
});
