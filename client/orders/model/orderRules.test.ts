import { describe, expect, it } from 'vitest';
import type { PermissionSet } from '@/core/session/permissions';
import {
  allowedOrderActions,
  anomalyDefaultAction,
  detailDispatchAction,
  dispatchMenuActions,
  DISPATCH_ACTION_LABELS,
} from './orderActions';
import {
  amountText,
  orderDeadline,
  providerArrangement,
  ratingText,
  serviceLabel,
} from './orderCells';
import {
  clampPercent,
  ORDER_STATUSES,
  showsProgressBar,
  statusTone,
  timelineTone,
} from './orderStatus';
import type { ServiceProviderRef } from './types';

const perms = (...codes: string[]): PermissionSet => ({
  permissions: new Set(codes),
  status: 'ready',
  error: null,
  generation: 1,
});

const provider = (documentId: string, displayName = documentId): ServiceProviderRef => ({
  documentId,
  displayName,
  serviceProviderNo: 'D10001',
});

describe('allowed order actions', () => {
  it.each([
    {
      name: 'unknown codes dropped, duplicates removed, unheld permissions filtered',
      actions: ['REPORT_PROGRESS_ON_BEHALF', 'ASSIGN', 'ASSIGN', 'SELF_DESTRUCT'],
      held: ['assignment.manage'],
      allowed: ['ASSIGN'],
      menu: ['派单'],
    },
    {
      name: 'progress on behalf gives evidence then report',
      actions: ['REPORT_PROGRESS_ON_BEHALF', 'REASSIGN'],
      held: ['progress.report-on-behalf', 'assignment.manage'],
      allowed: ['REPORT_PROGRESS_ON_BEHALF', 'REASSIGN'],
      menu: ['代报进度凭证', '代报订单进度', '打手改派'],
    },
    {
      name: 'wildcard holds every permission; VIEW and REVIEW_COMPLETION have no menu entry',
      actions: ['VIEW', 'REVIEW_COMPLETION', 'CORRECT_PROGRESS'],
      held: ['*'],
      allowed: ['VIEW', 'REVIEW_COMPLETION', 'CORRECT_PROGRESS'],
      menu: ['纠正订单进度'],
    },
    { name: 'absent list offers nothing', actions: undefined, held: ['*'], allowed: [], menu: [] },
    {
      name: 'non-string entries ignored',
      actions: [42, null, 'VIEW'],
      held: ['order.read'],
      allowed: ['VIEW'],
      menu: [],
    },
  ])('$name', ({ actions, held, allowed, menu }) => {
    const result = allowedOrderActions(actions, perms(...held));
    expect(result).toEqual(allowed);
    expect(dispatchMenuActions(result).map((a) => DISPATCH_ACTION_LABELS[a])).toEqual(menu);
  });

  it.each([
    [['VIEW', 'REPORT_PROGRESS_ON_BEHALF', 'ASSIGN'], 'report-progress'],
    [['CANCEL_SERVICE_PROVIDER_INVITATION', 'ASSIGN'], 'cancel-invitation'],
    [['VIEW', 'REVIEW_COMPLETION'], null],
  ] as const)('detail dispatch button for %j opens %s', (codes, expected) => {
    expect(detailDispatchAction(allowedOrderActions(codes, perms('*')))).toBe(expected);
  });

  it.each([
    [
      'IN_PROGRESS',
      ['order.read', 'progress.report-on-behalf', 'progress.correct'],
      'report-progress',
    ],
    ['IN_PROGRESS', ['order.read', 'progress.correct', 'assignment.manage'], 'correct-progress'],
    ['IN_PROGRESS', ['order.read', 'assignment.manage'], 'reassign'],
    ['IN_PROGRESS', ['progress.report-on-behalf'], null],
    ['PLATFORM_REVIEW', ['order.read', 'assignment.manage'], 'shares'],
    ['WAITING_START', ['*'], null],
  ])('anomaly row in %s with %j → %s', (status, held, expected) => {
    expect(anomalyDefaultAction(status, perms(...held))).toBe(expected);
  });
});

describe('order cells', () => {
  it.each([
    ['-5', '¥-0.05'],
    ['123456', '¥1,234.56'],
    [null, '¥—'],
    ['12.5', '¥—'],
  ])('amount %s reads %s', (amount, text) => {
    expect(amountText(amount)).toBe(text);
  });

  it('shows the order deadline before the service deadline, null when neither', () => {
    expect(orderDeadline({ deadlineAt: 'a', serviceDeadlineAt: 'b' })).toBe('a');
    expect(orderDeadline({ deadlineAt: null, serviceDeadlineAt: 'b' })).toBe('b');
    expect(orderDeadline({})).toBeNull();
  });

  it('names the service type, else the package, else the standard service', () => {
    expect(serviceLabel({ serviceTypeName: '上分', packageName: 'P' }).text).toBe('上分');
    expect(serviceLabel({ serviceTypeName: ' ', packageName: '套餐' }).text).toBe('套餐');
    expect(serviceLabel({})).toEqual({ text: '标准服务', unbound: true });
  });

  it.each([
    { name: 'same provider', d: provider('p1'), a: provider('p1'), kind: 'same' },
    { name: 'neither', d: null, a: null, kind: 'split' },
    { name: 'different', d: provider('p1'), a: provider('p2'), kind: 'split' },
    { name: 'designated only', d: provider('p1'), a: null, kind: 'split' },
  ])('provider arrangement: $name', ({ d, a, kind }) => {
    const arrangement = providerArrangement({
      designatedServiceProvider: d,
      assignedServiceProvider: a,
    });
    expect(arrangement.kind).toBe(kind);
    if (arrangement.kind === 'split') {
      expect(arrangement.designated).toBe(d);
      expect(arrangement.assigned).toBe(a);
    }
  });

  it.each([
    [undefined, '5.00'],
    ['4.8', '4.80'],
    ['x', '5.00'],
  ])('rating %s reads %s', (rating, text) => expect(ratingText(rating)).toBe(text));
});

describe('status rules', () => {
  it.each([
    ['IN_PROGRESS', 0, false],
    ['WAITING_START', 30, true],
    ['PENDING_ASSIGNMENT', 40, false],
    ['PENDING_PAYMENT', 10, false],
    ['COMPLETED', 100, true],
  ])('%s at %d%% shows a bar: %s', (status, percent, shown) => {
    expect(showsProgressBar(status, percent)).toBe(shown);
  });

  it('has sixteen statuses and a tone for each', () => {
    expect(ORDER_STATUSES).toHaveLength(16);
    expect(statusTone('PENDING_ASSIGNMENT')).toBe('blue');
    expect(statusTone('REFUNDED')).toBe('rose');
    expect(statusTone('CLOSED')).toBe('neutral');
    expect(statusTone('SOMETHING_NEW')).toBe('neutral');
  });

  it.each([
    ['COMPLETED', 'emerald'],
    ['CLOSED', 'grey'],
    ['PENDING_QUOTE', 'violet'],
    ['PENDING_ASSIGNMENT', 'blue'],
    ['UNKNOWN', 'grey'],
    [null, 'slate'],
  ])('timeline node for %s is %s', (status, tone) => expect(timelineTone(status)).toBe(tone));

  it.each([
    [-4, 0],
    [140, 100],
    ['55', 55],
    [Number.NaN, 0],
  ])('percent %s clamps to %d', (value, clamped) => expect(clampPercent(value)).toBe(clamped));
});
