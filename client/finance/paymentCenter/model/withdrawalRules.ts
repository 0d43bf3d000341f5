// What a withdrawal row offers, the checks of a decision and the texts of its outcome.
import type { PartyRef, Withdrawal, WithdrawalDecision } from '../api';

export const WITHDRAWAL_STATUSES = [
  'PENDING_APPROVAL',
  'PAYOUT_PENDING',
  'REJECTED',
  'PAID',
  'FAILED',
] as const;
export const APPROVAL_MODES = ['AUTO', 'MANUAL'] as const;
export const ACCOUNT_TYPES = ['OWNER', 'SERVICE_PROVIDER'] as const;

export const NOTE_MAX = 2000;
export const REJECT_MIN = 5;
export const REJECT_MAX = 3000;

/** The requester or payer: business number, else user name, else "—". */
export function partyText(party: PartyRef | null | undefined): string {
  return party?.businessNo || party?.username || '—';
}

export interface RowAction {
  action: WithdrawalDecision;
  label: string;
  enabled: boolean;
  destructive: boolean;
}

/** AUTO never decides; a manual request pending its first or second review does. */
export function withdrawalRowActions(
  w: Pick<Withdrawal, 'status' | 'approvalMode' | 'approvalStage'>,
  can: { approve: boolean; dualApprove: boolean },
): RowAction[] {
  if (w.status !== 'PENDING_APPROVAL' || w.approvalMode !== 'MANUAL') return [];
  const reject: RowAction = {
    action: 'reject',
    label: '驳回',
    enabled: can.approve,
    destructive: true,
  };
  if (w.approvalStage === 'PENDING_FIRST') {
    return [{ action: 'approve', label: '批准', enabled: can.approve, destructive: false }, reject];
  }
  if (w.approvalStage === 'PENDING_SECOND') {
    return [
      {
        action: 'second-approve',
        label: '独立复核',
        enabled: can.dualApprove,
        destructive: false,
      },
      reject,
    ];
  }
  return [reject];
}

const length = (text: string) => [...text.trim()].length;

/** The live line under a rejection reason that is still too short; null otherwise. */
export function rejectionLiveLine(reason: string): string | null {
  const n = length(reason);
  return n < REJECT_MIN ? `驳回原因至少填写 5 个字符，当前 ${n} 个。` : null;
}

/** The body of a decision, or the submit-time problem that stops it. */
export function decisionBody(
  action: WithdrawalDecision,
  version: number,
  text: string,
): { body: Record<string, unknown> } | { problem: string } {
  const trimmed = text.trim();
  if (action === 'reject') {
    if (length(text) > REJECT_MAX) return { problem: `内容不能超过 ${REJECT_MAX} 个字符` };
    if (length(text) < REJECT_MIN) return { problem: '驳回原因至少填写 5 个字符' };
    return { body: { expectedVersion: version, reason: trimmed } };
  }
  if (length(text) > NOTE_MAX) return { problem: `内容不能超过 ${NOTE_MAX} 个字符` };
  return {
    body: trimmed
      ? { expectedVersion: version, reviewNote: trimmed }
      : { expectedVersion: version },
  };
}

/** What the operator reads after a decision, by what the reply says happened. */
export function decisionOutcomeText(
  action: WithdrawalDecision,
  reply: Pick<Withdrawal, 'approvalStage'>,
): string {
  if (action === 'reject') return '提现已驳回';
  if (action === 'approve' && reply.approvalStage === 'PENDING_SECOND') {
    return '一审已通过；按当前财务规则转交另一位管理员独立复核';
  }
  return '提现已批准并进入打款队列';
}

export const DECISION_TITLES: Record<WithdrawalDecision, string> = {
  approve: '批准提现',
  'second-approve': '提现独立复核',
  reject: '驳回提现',
};
