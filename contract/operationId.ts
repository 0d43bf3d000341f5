// How the Admin API names its operations, so a catalogue entry can be checked
// against its own method and path.

import { parsePathTemplate } from './pathTemplate';

export const HTTP_METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE'] as const;
export type HttpMethod = (typeof HTTP_METHODS)[number];

export function isHttpMethod(value: string): value is HttpMethod {
  return (HTTP_METHODS as readonly string[]).includes(value);
}

/**
 * Centre modules name their operations themselves ("communication_admin_post_claim");
 * only the prefix follows from the module and the method.
 */
export const CENTRE_MODULES = [
  { module: 'api_encryption', pathPrefix: '/admin/api-encryption/v1/' },
  { module: 'communication', pathPrefix: '/admin/communication-center/v1/' },
  { module: 'configuration', pathPrefix: '/admin/configuration-center/v1/' },
  { module: 'error_message', pathPrefix: '/admin/error-message-center/v1/' },
  { module: 'notification', pathPrefix: '/admin/notification-center/v1/' },
  { module: 'payment', pathPrefix: '/admin/payment-center/v1/' },
  { module: 'strapi', pathPrefix: '/_health' },
] as const;
export type CentreModule = (typeof CENTRE_MODULES)[number]['module'];

/** The centre module that serves a path, or undefined for the admin family. */
export function centreModuleOf(path: string): CentreModule | undefined {
  return CENTRE_MODULES.find(({ pathPrefix }) =>
    pathPrefix.endsWith('/') ? path.startsWith(pathPrefix) : path === pathPrefix,
  )?.module;
}

/** The fixed start of every id of a centre module for one method. */
export function centreOperationIdPrefix(module: CentreModule, method: HttpMethod): string {
  const verb = method.toLowerCase();
  return module === 'strapi' ? `strapi_${verb}_` : `${module}_admin_${verb}_`;
}

/**
 * The id of an admin-family operation: "admin_" + method + "_" + the route
 * path without its leading "/", "/" and "-" written as "_", parameters by
 * name. Marketplace routes under /esports/v1 are named as if under /admin.
 */
export function adminOperationId(method: HttpMethod, path: string): string {
  const segments = parsePathTemplate(path).map((segment) =>
    segment.kind === 'parameter' ? segment.name : segment.text.replaceAll('-', '_'),
  );
  const named = segments[0] === 'esports' ? ['admin', ...segments] : segments;
  return `admin_${method.toLowerCase()}_${named.join('_')}`;
}
