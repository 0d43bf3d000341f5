// The share list of a share-editing action: what the order's allocations hold after the change.
import type { DispatchAction } from '../../model/orderActions';
import type { CollaborationShare, SettlementAllocation } from '../../model/types';

export const RATE_WHOLE_BPS = 10_000;

/**
 * A typed percent as basis points: the text read as a double, times 100, rounded half up, so
 * floating point applies (1.005 gives 100). Blank or unreadable text gives NaN.
 */
export function percentToBps(text: string): number {
  if (text.trim() === '') return Number.NaN;
  const value = Number(text);
  return Number.isFinite(value) ? Math.round(value * 100) : Number.NaN;
}

/** Basis points as the percent field shows them ("33.33", "60"). */
export function bpsToPercentText(bps: number): string {
  return String(bps / 100);
}

export interface ShareRow extends CollaborationShare {
  /** What the operator typed; `rateBps` is read from it. */
  percentText: string;
  /** The allocation this row came from; null for the new target. */
  allocation: SettlementAllocation | null;
}

export const SHARE_EDITING_ACTIONS: readonly DispatchAction[] = [
  'reassign',
  'add-provider',
  'shares',
  'remove-provider',
];
export const PROVIDER_CHOOSING_ACTIONS: readonly DispatchAction[] = [
  'assign',
  'reassign',
  'add-provider',
];

export const editsShares = (action: DispatchAction) => SHARE_EDITING_ACTIONS.includes(action);
export const choosesProvider = (action: DispatchAction) =>
  PROVIDER_CHOOSING_ACTIONS.includes(action);

/** Fewest entries of a complete list. */
export function minimumShares(action: DispatchAction): number {
  return action === 'reassign' || action === 'add-provider' ? 2 : 1;
}

/**
 * The list as the dialog opens it: one row per allocation with its rate and after-sales
 * counting (on unless false); for reassignment and adding a provider the target is appended at
 * 0 with counting off when it is not in the list yet.
 */
export function buildShareRows(
  allocations: readonly SettlementAllocation[] | null | undefined,
  targetId: string | null,
  action: DispatchAction,
): ShareRow[] {
  const rows: ShareRow[] = [];
  for (const allocation of allocations ?? []) {
    const id = allocation.serviceProvider?.documentId;
    if (!id) continue;
    rows.push({
      serviceProviderId: id,
      rateBps: allocation.collaborationRateBps,
      percentText: bpsToPercentText(allocation.collaborationRateBps),
      afterSaleCountEnabled: allocation.afterSaleCountEnabled !== false,
      allocation,
    });
  }
  const appendsTarget = action === 'reassign' || action === 'add-provider';
  if (appendsTarget && targetId && !rows.some((row) => row.serviceProviderId === targetId)) {
    rows.push({
      serviceProviderId: targetId,
      rateBps: 0,
      percentText: '0',
      afterSaleCountEnabled: false,
      allocation: null,
    });
  }
  return rows;
}

export function withPercent(rows: readonly ShareRow[], id: string, text: string): ShareRow[] {
  return rows.map((row) =>
    row.serviceProviderId === id ? { ...row, percentText: text, rateBps: percentToBps(text) } : row,
  );
}

export function withAfterSale(rows: readonly ShareRow[], id: string, on: boolean): ShareRow[] {
  return rows.map((row) =>
    row.serviceProviderId === id ? { ...row, afterSaleCountEnabled: on } : row,
  );
}

export const validRate = (bps: number) =>
  Number.isInteger(bps) && bps >= 0 && bps <= RATE_WHOLE_BPS;
export const shareSum = (rows: readonly ShareRow[]) =>
  rows.reduce((sum, row) => sum + (Number.isFinite(row.rateBps) ? row.rateBps : 0), 0);

/** Complete: enough rows, every rate valid, summing to the whole. */
export function sharesComplete(rows: readonly ShareRow[], minimum: number): boolean {
  return (
    rows.length >= minimum &&
    rows.every((row) => validRate(row.rateBps)) &&
    shareSum(rows) === RATE_WHOLE_BPS
  );
}

/** "12.50" for 1250 bps. */
export const percentLabel = (bps: number) => (bps / 100).toFixed(2);

export function toShares(rows: readonly ShareRow[]): CollaborationShare[] {
  return rows.map(({ serviceProviderId, rateBps, afterSaleCountEnabled }) => ({
    serviceProviderId,
    rateBps,
    afterSaleCountEnabled,
  }));
}
