import { describe, expect, it } from 'vitest';
import { CONFIGURATION_CODES } from '@/core/shell/routeTable';
import type { PermissionSet } from '@/core/session';
import {
  accessibleDomains,
  canAccessDomain,
  canManageDomain,
  DOMAIN_PERMISSION_CODES,
  domainPermissionCode,
} from './domainAccess';

const granted = (...codes: string[]): PermissionSet => ({
  permissions: new Set(codes),
  status: 'ready',
  error: null,
  generation: 1,
});

describe('configuration domain access', () => {
  it('names the codes the route table gates the configuration screens with', () => {
    expect([...DOMAIN_PERMISSION_CODES].sort()).toEqual([...CONFIGURATION_CODES].sort());
  });

  it('builds a code from the domain code in lower case with hyphens', () => {
    expect(domainPermissionCode('PAYMENT_SETTLEMENT', 'manage')).toBe(
      'configuration.payment-settlement.manage',
    );
  });

  it.each<[string, PermissionSet, string[], boolean]>([
    ['read only', granted('configuration.catalog.read'), ['CATALOG'], false],
    ['manage only', granted('configuration.catalog.manage'), ['CATALOG'], true],
    ['no code', granted('order.read'), [], false],
    [
      'two domains, listed in schema order',
      granted('configuration.catalog.read', 'configuration.infrastructure.manage'),
      ['INFRASTRUCTURE', 'CATALOG'],
      false,
    ],
    [
      'everything',
      granted('*'),
      [
        'INFRASTRUCTURE',
        'CONTENT_RISK',
        'CATALOG',
        'SECURITY_ACCOUNT',
        'REFERRAL_MARKETING',
        'PAYMENT_SETTLEMENT',
        'FILE_NOTIFICATION',
        'ORDER_FULFILLMENT',
        'SERVICE_PROVIDER_REVIEW',
        'OPERATIONS_GOVERNANCE',
        'COMMUNICATION_SUPPORT',
      ],
      true,
    ],
  ])('%s', (_name, permissions, domains, manageCatalog) => {
    expect(accessibleDomains(permissions).map((d) => d.code)).toEqual(domains);
    expect(canManageDomain(permissions, 'CATALOG')).toBe(manageCatalog);
    expect(canAccessDomain(permissions, 'CATALOG')).toBe(domains.includes('CATALOG'));
  });
});
