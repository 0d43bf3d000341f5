// Order records as the Admin API returns them; every field the screens read is typed here.

export interface ServiceProviderRef {
  documentId: string;
  displayName: string;
  serviceProviderNo: string;
  avatarUrl?: string | null;
  averageRating?: string | null;
  completedOrderCount?: number | null;
}

export interface OrderOwner {
  nickname?: string | null;
  displayName?: string | null;
  avatarUrl?: string | null;
  ownerNo?: string | null;
}

export interface OrderSummary {
  documentId: string;
  orderNo: string;
  title: string;
  gameName: string;
  serviceTypeName?: string | null;
  packageName?: string | null;
  orderType: string;
  fulfillmentMode: string;
  owner: OrderOwner | null;
  status: string;
  hasServiceProviderChanged: boolean;
  progressPercent: number;
  designatedServiceProvider: ServiceProviderRef | null;
  assignedServiceProvider: ServiceProviderRef | null;
  orderAmountMinor: string | null;
  deadlineAt?: string | null;
  serviceDeadlineAt?: string | null;
  updatedAt: string;
  availableActions?: string[];
  anomalyType?: string | null;
  anomalyReason?: string | null;
}

export interface BusinessFile {
  documentId: string;
  fileNo: string;
  mediaType: string;
  mimeType?: string | null;
  sizeBytes?: string | number | null;
  width?: number | null;
  height?: number | null;
  status?: string | null;
  purpose?: string | null;
}

export interface ProgressRecord {
  previousPercent: number;
  percent: number;
  actorName?: string | null;
  recordType?: string | null;
  submittedAt?: string | null;
  description?: string | null;
  images?: BusinessFile[] | null;
  attachments?: BusinessFile[] | null;
}

export interface ServiceValue {
  documentId: string;
  label: string;
  fieldKey: string;
  fieldType: string;
  sensitive: boolean;
  maskedValue?: string | null;
  value?: string | null;
  canReveal: boolean;
  files?: BusinessFile[] | null;
}

export interface AssignmentHistoryEntry {
  sequence: number;
  action: string;
  progressAtAction: number;
  appliedAt?: string | null;
  fromServiceProvider: ServiceProviderRef | null;
  toServiceProvider: ServiceProviderRef | null;
  reason?: string | null;
  newDeadlineAt?: string | null;
}

export interface CompletionSubmission {
  documentId: string;
  submissionNo: string;
  status: string;
  submittedAt?: string | null;
  description?: string | null;
  evidence?: BusinessFile[] | null;
  version: number;
}

export interface BusinessNote {
  documentId: string;
  noteType: string;
  actorName?: string | null;
  createdAt?: string | null;
  content?: string | null;
  attachments?: BusinessFile[] | null;
}

export interface Participant {
  serviceProvider: ServiceProviderRef | null;
  isLead: boolean;
  status: string;
  participationType: string;
  joinedAt?: string | null;
  leftAt?: string | null;
}

export interface SettlementAllocation {
  allocationId: string;
  serviceProvider: ServiceProviderRef | null;
  onboardingPlan?: { name?: string | null } | null;
  collaborationRateBps: number;
  onboardingRateBps: number;
  estimatedSettlementAmountMinor: string;
  participationType?: string | null;
  status?: string | null;
  afterSaleCountEnabled?: boolean;
}

export interface SettlementSegment {
  key: string;
  segmentType: 'SERVICE_PROVIDER_SETTLEMENT' | 'PLATFORM_RETAINED' | string;
  label: string;
  amountMinor: string;
  ratioBps: number;
  serviceProvider?: ServiceProviderRef | null;
}

export interface SettlementPreview {
  orderBaseAmountMinor: string;
  costDeductionRateBps: number;
  estimatedServiceProviderSettlementTotalMinor: string;
  allocations: SettlementAllocation[];
  calculation: {
    orderBaseSource: string;
    orderCostAmountMinor: string;
    onboardingDeductionAmountMinor: string;
    collaborationRoundingAmountMinor: string;
    formula: string;
    rateBaseBps: number;
    segments: SettlementSegment[];
  };
}

export interface StatusChange {
  sequence: number;
  fromStatus: string | null;
  toStatus: string | null;
  occurredAt?: string | null;
  reason?: string | null;
  actorName?: string | null;
}

/** The order's current quote, else its latest ended one; read loosely, as the server may vary. */
export interface QuoteSummary {
  documentId?: unknown;
  quoteNo?: unknown;
  version?: unknown;
  status?: unknown;
  ownerAmountMinor?: unknown;
  [field: string]: unknown;
}

/** The owner's review of the order, present once it was reviewed; read defensively. */
export interface OrderReview {
  documentId?: unknown;
  rating?: unknown;
  content?: unknown;
  status?: unknown;
  isAnonymous?: unknown;
  submittedAt?: unknown;
  version?: unknown;
  [field: string]: unknown;
}

export interface OrderDetail extends OrderSummary {
  version: number;
  createdAt: string;
  progressSummary: { currentPercent: number; latestRecord: ProgressRecord | null };
  requirement: {
    ownerExpectedAt?: string | null;
    targetResult?: string | null;
    description?: string | null;
  };
  serviceValues: ServiceValue[];
  assignmentHistory: AssignmentHistoryEntry[];
  platformReview: Record<string, unknown> | null;
  ownerAcceptance: Record<string, unknown> | null;
  afterSaleSummary: Record<string, unknown> | null;
  latestCompletionSubmission: CompletionSubmission | null;
  businessNotes: BusinessNote[];
  serviceProviderParticipants: Participant[];
  settlementPreview: SettlementPreview | null;
  statusTimeline: StatusChange[];
  pendingServiceProviderInvitation?: Record<string, unknown> | null;
  quoteSummary?: QuoteSummary | null;
  review?: OrderReview | null;
}
