// Every Admin API operation the console calls, by the key screens use.

import operations from '@contract/operations.json';
import { isHttpMethod, type HttpMethod } from '@contract/operationId';
import { parsePathTemplate, type PathSegment } from '@contract/pathTemplate';

export type { HttpMethod } from '@contract/operationId';

export type OperationKey = keyof typeof operations;

export interface Operation {
  readonly operationId: string;
  readonly method: HttpMethod;
  /** Path template on the Admin API origin, parameters written "{name}". */
  readonly path: string;
  /** The reply is one page of a list (PagedResult). */
  readonly list: boolean;
}

export type PathParameters = Readonly<Record<string, string | number>>;

interface Entry {
  readonly operation: Operation;
  readonly segments: readonly PathSegment[];
}

// Checked once at load so a broken catalogue fails at start-up, not mid-request.
const entries = new Map<string, Entry>(
  Object.entries(operations).map(([key, raw]) => {
    if (!isHttpMethod(raw.method)) {
      throw new Error(`Operation "${key}" has an unknown method "${raw.method}"`);
    }
    const operation: Operation = Object.freeze({
      operationId: raw.operationId,
      method: raw.method,
      path: raw.path,
      list: raw.list,
    });
    return [key, { operation, segments: parsePathTemplate(raw.path) }];
  }),
);

function entryOf(key: OperationKey): Entry {
  const entry = entries.get(key);
  if (entry === undefined) throw new Error(`Unknown operation "${String(key)}"`);
  return entry;
}

export function isOperationKey(value: string): value is OperationKey {
  return entries.has(value);
}

export function operation(key: OperationKey): Operation {
  return entryOf(key).operation;
}

/**
 * The operation's path with each parameter filled in and URL-encoded. A value
 * of "." or ".." would be read as a dot segment and move the request to
 * another route, so it is refused like a missing one.
 */
export function buildOperationPath(key: OperationKey, params: PathParameters = {}): string {
  const parts = entryOf(key).segments.map((segment) => {
    if (segment.kind === 'literal') return segment.text;
    const value = Object.hasOwn(params, segment.name) ? params[segment.name] : undefined;
    if (value === undefined || value === '') {
      throw new Error(`Operation "${key}" is missing path parameter "${segment.name}"`);
    }
    if (typeof value === 'number' && !Number.isFinite(value)) {
      throw new Error(`Operation "${key}" got a non-finite "${segment.name}": ${value}`);
    }
    const text = String(value);
    if (text === '.' || text === '..') {
      throw new Error(`Operation "${key}" got a dot segment as "${segment.name}"`);
    }
    return encodeURIComponent(text);
  });
  return '/' + parts.join('/');
}
