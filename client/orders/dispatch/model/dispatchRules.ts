// The dialog's validation chain: the first rule that applies is shown and blocks submission.
import { ORDER_ACTIONS, type DispatchAction, type OrderActionCode } from '../../model/orderActions';
import type { UploadedProgressFile } from '../../model/types';
import {
  choosesProvider,
  editsShares,
  minimumShares,
  RATE_WHOLE_BPS,
  shareSum,
  validRate,
  type ShareRow,
} from './shares';

export type ReadState = 'loading' | 'failed' | 'ready';

/** The order action code a dialog action needs. */
export function actionCode(action: DispatchAction): OrderActionCode {
  const found = (Object.keys(ORDER_ACTIONS) as OrderActionCode[]).find((code) =>
    (ORDER_ACTIONS[code].menu as readonly DispatchAction[]).includes(action),
  );
  return found ?? 'VIEW';
}

export interface DispatchCheck {
  action: DispatchAction;
  canReadOrder: boolean;
  /** Allowed order action codes (availableActions kept by permission); null: detail not read. */
  allowed: readonly OrderActionCode[] | null;
  linked: 'owner' | 'change' | null;
  invitationOpen: boolean;
  options: ReadState;
  candidates: ReadState;
  targetId: string | null;
  /** The target is among the options the select shows. */
  targetShown: boolean;
  targetIsCandidate: boolean;
  /** Assign to another than the designated provider: the approved requests' read, else null. */
  changeRequests: { state: ReadState; usableIds: readonly string[] } | null;
  chosenChangeRequestId: string | null;
  removableIds: readonly string[];
  removeId: string | null;
  shares: readonly ShareRow[];
  confirmed: boolean;
  percentText: string;
  currentPercent: number;
  description: string;
  files: readonly UploadedProgressFile[];
  reason: string;
}

const PERCENT = /^\d{1,3}$/;

export function parsePercent(text: string): number | null {
  const trimmed = text.trim();
  if (!PERCENT.test(trimmed)) return null;
  const value = Number(trimmed);
  return value <= 100 ? value : null;
}

export function evidenceComplete(files: readonly { mediaType: string }[]): boolean {
  return (
    files.length >= 2 &&
    files.length <= 9 &&
    files.some((f) => f.mediaType === 'IMAGE') &&
    files.some((f) => f.mediaType === 'VIDEO')
  );
}

/** The first failing rule's message, or null when the dialog may submit. */
export function dispatchProblem(c: DispatchCheck): string | null {
  const { action } = c;
  if (!c.canReadOrder) return '当前操作需要订单读取权限以获取最新状态和版本';
  if (c.allowed === null) return '正在读取最新订单版本';
  const counts =
    (c.linked === 'owner' && action !== 'reassign') ||
    (c.linked === 'change' && action !== 'assign');
  if (counts || !c.allowed.includes(actionCode(action))) {
    return '当前订单状态或账号权限不支持可执行操作';
  }
  if (c.invitationOpen && editsShares(action)) {
    return '当前已有待确认打手邀请，请先取消邀请或等待目标打手处理';
  }
  if (choosesProvider(action)) {
    if (c.options === 'loading') return '正在读取打手列表';
    if (c.options === 'failed') return '打手列表读取失败';
    if (c.candidates === 'loading') return '正在校验订单可派打手';
    if (c.candidates === 'failed') return '订单可派打手校验失败';
    if (!c.targetId) return '请选择目标打手';
    if (!c.targetShown) return '目标打手当前不在打手列表中';
    if (!c.targetIsCandidate) return '目标打手当前不在可派单候选列表中';
  }
  if (action === 'assign' && c.changeRequests) {
    const { state, usableIds } = c.changeRequests;
    if (state === 'loading') return '正在读取老板已批准的指定打手更换申请';
    if (state === 'failed') return '指定打手更换申请读取失败';
    if (usableIds.length > 1 && !c.chosenChangeRequestId) {
      return '存在多条可用的指定打手更换申请，请选择本次派单使用的一条';
    }
    if (c.chosenChangeRequestId && !usableIds.includes(c.chosenChangeRequestId)) {
      return '所选更换申请与当前订单或目标打手不匹配';
    }
  }
  if (action === 'remove-provider') {
    if (c.removableIds.length === 0) return '当前订单没有可移除的协作打手';
    if (!c.removeId) return '请选择要移除的协作打手';
    if (!c.removableIds.includes(c.removeId)) return '只能移除当前履约中的非主协作打手';
  }
  if (editsShares(action)) {
    const minimum = minimumShares(action);
    if (c.shares.length < minimum) return `合作分成至少需要 ${minimum} 个参与打手`;
    if (!c.shares.every((row) => validRate(row.rateBps))) {
      return '每个打手的分成比例必须在 0%～100% 之间';
    }
    if (shareSum(c.shares) !== RATE_WHOLE_BPS) return '合作分成合计必须为 100%';
    if (!c.confirmed) return '请人工确认本次完整分成比例与售后计数设置';
  }
  if (action === 'correct-progress' || action === 'report-progress') {
    const percent = parsePercent(c.percentText);
    if (percent === null) return '进度必须为 0～100 的整数';
    if (action === 'report-progress' && percent < c.currentPercent) {
      return `代报进度不能低于当前 ${c.currentPercent}%`;
    }
    if (!c.description.trim()) return '请填写进度说明';
    if (action === 'report-progress' && !evidenceComplete(c.files)) {
      return '请先上传 2～9 个同时包含图片和视频的代报进度凭证';
    }
  }
  if ([...c.reason.trim()].length < 5) return '操作原因至少填写 5 个字';
  return null;
}
