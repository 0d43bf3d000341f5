import { describe, expect, it } from 'vitest';
import { ROUTES } from '../client/core/shell/routeTable';
import catalogue from './permissions.json';

const keys = catalogue.permissions.map((p) => p.key);

describe('permission catalogue', () => {
  it('names every code the route table gates on', () => {
    const codes = new Set<string>();
    for (const route of ROUTES) {
      for (const code of route.permission?.codes ?? []) codes.add(code);
      for (const code of route.tab?.permission?.codes ?? []) codes.add(code);
      for (const code of route.windowsJumpList?.permissionOverride?.codes ?? []) codes.add(code);
    }
    expect([...codes].filter((code) => !keys.includes(code))).toEqual([]);
  });

  it('holds each key once, with a name, a group and whether its module is enabled', () => {
    expect(new Set(keys).size).toBe(keys.length);
    for (const p of catalogue.permissions) {
      expect(p.key).toMatch(/^[a-z][a-z-]*(\.[a-z][a-z-]*)+$/);
      expect(p.name.trim()).not.toBe('');
      expect(p.group.trim()).not.toBe('');
      expect(typeof p.available).toBe('boolean');
    }
    // One module is shown as not enabled, and it is off as a whole.
    const off = catalogue.permissions.filter((p) => !p.available);
    expect(off.length).toBeGreaterThan(0);
    expect(new Set(off.map((p) => p.group)).size).toBe(1);
  });
});
