// What the console offers on an order: the server lists the codes it allows now, the
// console keeps the known ones the operator holds the permission for.
import { has, type PermissionSet } from '@/core/session/permissions';

export type DispatchAction =
  | 'assign'
  | 'reassign'
  | 'add-provider'
  | 'shares'
  | 'remove-provider'
  | 'cancel-invitation'
  | 'correct-progress'
  | 'progress-evidence'
  | 'report-progress';

export interface OrderActionRule {
  permission: string;
  /** The dispatch-dialog actions of a row menu, in menu order. */
  menu: readonly DispatchAction[];
}

export const ORDER_ACTIONS = {
  VIEW: { permission: 'order.read', menu: [] },
  ASSIGN: { permission: 'assignment.manage', menu: ['assign'] },
  REASSIGN: { permission: 'assignment.manage', menu: ['reassign'] },
  ADD_SERVICE_PROVIDER: { permission: 'assignment.manage', menu: ['add-provider'] },
  UPDATE_COLLABORATION_SHARES: { permission: 'assignment.manage', menu: ['shares'] },
  REMOVE_SERVICE_PROVIDER: { permission: 'assignment.manage', menu: ['remove-provider'] },
  CANCEL_SERVICE_PROVIDER_INVITATION: {
    permission: 'assignment.manage',
    menu: ['cancel-invitation'],
  },
  CORRECT_PROGRESS: { permission: 'progress.correct', menu: ['correct-progress'] },
  REPORT_PROGRESS_ON_BEHALF: {
    permission: 'progress.report-on-behalf',
    menu: ['progress-evidence', 'report-progress'],
  },
  REVIEW_COMPLETION: { permission: 'acceptance.manage', menu: [] },
} as const satisfies Record<string, OrderActionRule>;

export type OrderActionCode = keyof typeof ORDER_ACTIONS;

function isActionCode(code: unknown): code is OrderActionCode {
  return typeof code === 'string' && Object.hasOwn(ORDER_ACTIONS, code);
}

/** Known, permitted codes without duplicates, in the server's order; none when absent. */
export function allowedOrderActions(
  availableActions: readonly unknown[] | null | undefined,
  permissions: PermissionSet,
): OrderActionCode[] {
  if (!Array.isArray(availableActions)) return [];
  const result: OrderActionCode[] = [];
  for (const code of availableActions) {
    if (!isActionCode(code) || result.includes(code)) continue;
    if (has(permissions, ORDER_ACTIONS[code].permission)) result.push(code);
  }
  return result;
}

/** Entries of a row's "处理" menu, in the order of the allowed actions. */
export function dispatchMenuActions(allowed: readonly OrderActionCode[]): DispatchAction[] {
  return allowed.flatMap((code) => [...ORDER_ACTIONS[code].menu]);
}

/** The one action the detail's dispatch button opens with; progress on behalf opens the report. */
export function detailDispatchAction(allowed: readonly OrderActionCode[]): DispatchAction | null {
  for (const code of allowed) {
    if (code === 'REPORT_PROGRESS_ON_BEHALF') return 'report-progress';
    const [first] = ORDER_ACTIONS[code].menu;
    if (first) return first;
  }
  return null;
}

export function detailDispatchCaption(action: DispatchAction): string {
  if (action === 'cancel-invitation') return '查看待确认邀请';
  if (action === 'correct-progress' || action === 'report-progress') return '履约进度处理';
  return '派单与履约处理';
}

export const DISPATCH_ACTION_LABELS: Readonly<Record<DispatchAction, string>> = {
  assign: '派单',
  reassign: '打手改派',
  'add-provider': '新增协作打手',
  shares: '调整合作分成',
  'remove-provider': '移除协作打手',
  'cancel-invitation': '取消未确认改派',
  'correct-progress': '纠正订单进度',
  'progress-evidence': '代报进度凭证',
  'report-progress': '代报订单进度',
};

/** Default "处理" action of an anomaly row. */
export function anomalyDefaultAction(
  status: string,
  permissions: PermissionSet,
): DispatchAction | null {
  if (!has(permissions, 'order.read')) return null;
  if (status === 'IN_PROGRESS') {
    if (has(permissions, 'progress.report-on-behalf')) return 'report-progress';
    if (has(permissions, 'progress.correct')) return 'correct-progress';
    if (has(permissions, 'assignment.manage')) return 'reassign';
    return null;
  }
  if (status === 'PLATFORM_REVIEW' && has(permissions, 'assignment.manage')) return 'shares';
  return null;
}
