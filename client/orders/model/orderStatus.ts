// The sixteen order statuses in the order the status filter offers them, and the colour
// family each one is drawn in. Labels come from the ORDER_STATUS dictionary, never from here.

export const ORDER_STATUSES = [
  'PENDING_QUOTE',
  'PENDING_OWNER_CONFIRMATION',
  'PENDING_PAYMENT',
  'PENDING_ASSIGNMENT',
  'PENDING_SERVICE_PROVIDER_ACCEPTANCE',
  'WAITING_START',
  'IN_PROGRESS',
  'PLATFORM_REVIEW',
  'PENDING_OWNER_ACCEPTANCE',
  'ACCEPTANCE_ARBITRATION',
  'COMPLETED',
  'AFTER_SALE_PROCESSING',
  'REFUND_PENDING',
  'PARTIALLY_REFUNDED',
  'REFUNDED',
  'CLOSED',
] as const;

export type OrderStatus = (typeof ORDER_STATUSES)[number];

const statusSet: ReadonlySet<string> = new Set(ORDER_STATUSES);

export function isOrderStatus(value: unknown): value is OrderStatus {
  return typeof value === 'string' && statusSet.has(value);
}

export type StatusTone = 'neutral' | 'blue' | 'sky' | 'amber' | 'emerald' | 'rose';

const TONES: Readonly<Partial<Record<string, StatusTone>>> = {
  PENDING_ASSIGNMENT: 'blue',
  PENDING_SERVICE_PROVIDER_ACCEPTANCE: 'sky',
  WAITING_START: 'sky',
  IN_PROGRESS: 'sky',
  PLATFORM_REVIEW: 'amber',
  PENDING_OWNER_ACCEPTANCE: 'amber',
  ACCEPTANCE_ARBITRATION: 'amber',
  COMPLETED: 'emerald',
  AFTER_SALE_PROCESSING: 'rose',
  REFUND_PENDING: 'rose',
  PARTIALLY_REFUNDED: 'rose',
  REFUNDED: 'rose',
};

export function statusTone(status: string | null | undefined): StatusTone {
  return (status && TONES[status]) || 'neutral';
}

// Before a provider is decided there is no work whose progress could be shown.
const NO_PROGRESS_STATUSES: ReadonlySet<string> = new Set([
  'PENDING_ASSIGNMENT',
  'PENDING_QUOTE',
  'PENDING_OWNER_CONFIRMATION',
  'PENDING_PAYMENT',
]);

export function showsProgressBar(status: string, progressPercent: number): boolean {
  return (
    !NO_PROGRESS_STATUSES.has(status) && Number.isFinite(progressPercent) && progressPercent > 0
  );
}

export function clampPercent(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, Math.round(n)));
}

export type TimelineTone = StatusTone | 'grey' | 'violet' | 'slate';

/** Colour of a status-timeline node, by the status the change led to. */
export function timelineTone(toStatus: string | null | undefined): TimelineTone {
  if (!toStatus) return 'slate';
  if (toStatus === 'CLOSED') return 'grey';
  if (
    toStatus === 'PENDING_QUOTE' ||
    toStatus === 'PENDING_OWNER_CONFIRMATION' ||
    toStatus === 'PENDING_PAYMENT'
  ) {
    return 'violet';
  }
  const tone = statusTone(toStatus);
  return tone === 'neutral' ? 'grey' : tone;
}
