import { describe, expect, it } from 'vitest';
import type { PermissionSet } from '@/core/session';
import { visibleTabs } from './views';

const ready = (...codes: string[]): PermissionSet => ({
  permissions: new Set(codes),
  status: 'ready',
  error: null,
  generation: 1,
});

describe('workbench tabs', () => {
  it.each([
    { held: ready('*'), tabs: ['all', 'pending', 'anomalies', 'reassignment-requests'] },
    { held: ready('assignment.manage'), tabs: ['pending', 'reassignment-requests'] },
    { held: ready('order.read', 'order.monitor'), tabs: ['all', 'anomalies'] },
    { held: ready('assignment.reassignment.manage'), tabs: ['reassignment-requests'] },
    { held: { ...ready('order.read'), status: 'loading' as const }, tabs: [] },
  ])('$tabs', ({ held, tabs }) => {
    expect(visibleTabs(held).map((tab) => tab.view)).toEqual(tabs);
  });
});
