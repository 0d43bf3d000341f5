// Which configuration domains an admin may read or change, by their permission codes.
import { has, type PermissionSet } from '@/core/session';
import { DOMAINS, type DomainSchema } from '../configuration-schema';

/** "PAYMENT_SETTLEMENT" → "configuration.payment-settlement.read" (or ".manage"). */
export function domainPermissionCode(code: string, access: 'read' | 'manage'): string {
  return `configuration.${code.toLowerCase().replace(/_/g, '-')}.${access}`;
}

/** Both codes of every domain, in schema order. */
export const DOMAIN_PERMISSION_CODES: readonly string[] = DOMAINS.flatMap((domain) => [
  domainPermissionCode(domain.code, 'read'),
  domainPermissionCode(domain.code, 'manage'),
]);

export function canManageDomain(permissions: PermissionSet, code: string): boolean {
  return has(permissions, domainPermissionCode(code, 'manage'));
}

/** Readable with either code. */
export function canAccessDomain(permissions: PermissionSet, code: string): boolean {
  return has(permissions, domainPermissionCode(code, 'read')) || canManageDomain(permissions, code);
}

/** The domains the admin may open, in schema order. */
export function accessibleDomains(permissions: PermissionSet): DomainSchema[] {
  return DOMAINS.filter((domain) => canAccessDomain(permissions, domain.code));
}
