// Rules of the arbitration dialog.
import type { OrderDetail } from '../../model/types';

export type ArbitrationDecision = 'REWORK' | 'COMPLETE';
export const ARBITRATION_REASON_MIN = 5;
export const ARBITRATION_REASON_MAX = 3000;

/** The reason of the newest timeline entry that has one (the owner's objection, usually). */
export function lastTimelineReason(order: Pick<OrderDetail, 'statusTimeline'>): string | null {
  const entries = [...(order.statusTimeline ?? [])].sort((a, b) => b.sequence - a.sequence);
  for (const entry of entries) {
    const reason = entry.reason?.trim();
    if (reason) return reason;
  }
  return null;
}

export interface ArbitrationGate {
  order: Pick<OrderDetail, 'status' | 'latestCompletionSubmission'> | null;
  canReadSensitive: boolean;
  reason: string;
  running: boolean;
}

export function arbitrationEvidenceCount(
  order: Pick<OrderDetail, 'latestCompletionSubmission'> | null,
): number {
  return order?.latestCompletionSubmission?.evidence?.length ?? 0;
}

export function canSubmitArbitration(gate: ArbitrationGate): boolean {
  return (
    gate.order?.status === 'ACCEPTANCE_ARBITRATION' &&
    arbitrationEvidenceCount(gate.order) > 0 &&
    gate.canReadSensitive &&
    [...gate.reason.trim()].length >= ARBITRATION_REASON_MIN &&
    !gate.running
  );
}
