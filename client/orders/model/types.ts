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
  /** 1 for the order's first submission, counting up with each resubmission. */
  attemptNo?: number | null;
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

/** The first check of the latest submission; read loosely (values are checked where shown). */
export interface PlatformReview {
  status?: unknown;
  submittedAt?: unknown;
  acceptedAt?: unknown;
  reviewedAt?: unknown;
  [field: string]: unknown;
}

/** The owner's acceptance: its deadline, then when and how it happened. */
export interface OwnerAcceptance {
  deadlineAt?: unknown;
  acceptedAt?: unknown;
  source?: unknown;
  [field: string]: unknown;
}

/** The order's current after-sales case as the order sees it. */
export interface AfterSaleSummary {
  status?: unknown;
  caseNo?: unknown;
  issueType?: unknown;
  assignedOperatorName?: unknown;
  resolutionType?: unknown;
  [field: string]: unknown;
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
  platformReview: PlatformReview | null;
  ownerAcceptance: OwnerAcceptance | null;
  afterSaleSummary: AfterSaleSummary | null;
  latestCompletionSubmission: CompletionSubmission | null;
  businessNotes: BusinessNote[];
  serviceProviderParticipants: Participant[];
  settlementPreview: SettlementPreview | null;
  statusTimeline: StatusChange[];
  pendingServiceProviderInvitation?: PendingServiceProviderInvitation | null;
  quoteSummary?: QuoteSummary | null;
  review?: OrderReview | null;
}

/** The open invitation of an order; read loosely, every field may be missing. */
export interface PendingServiceProviderInvitation {
  documentId?: string | null;
  version?: number | null;
  invitationType?: string | null;
  status?: string | null;
  targetServiceProvider?: ServiceProviderRef | null;
  requestedAt?: string | null;
  expiresAt?: string | null;
}

/** A provider the order may be dispatched to now, with its workload. */
export interface DispatchCandidate {
  serviceProvider: ServiceProviderRef;
  activeOrderCount: number;
}

/** A provider of the options list (all providers, whether bookable or not). */
export interface ServiceProviderOption {
  documentId: string;
  displayName: string;
  serviceProviderNo: string;
  avatarUrl?: string | null;
  averageRating?: string | null;
  completedOrderCount?: number | null;
  availableForBooking: boolean;
}

/** One provider's part of the labor fee as a write sends it. */
export interface CollaborationShare {
  serviceProviderId: string;
  rateBps: number;
  afterSaleCountEnabled: boolean;
}

/** A progress file as the media upload answers it. */
export interface UploadedProgressFile extends BusinessFile {
  sizeBytes: string;
}

export interface RequestOrderRef {
  documentId: string;
  orderNo?: string | null;
  title?: string | null;
  status?: string | null;
}

export interface OwnerReassignmentRequest {
  documentId: string;
  requestNo: string;
  version: number;
  order: RequestOrderRef | null;
  owner?: OrderOwner | null;
  currentServiceProvider?: ServiceProviderRef | null;
  preferredServiceProvider?: ServiceProviderRef | null;
  reason?: string | null;
  status: string;
  decisionReason?: string | null;
  withdrawReason?: string | null;
  respondedByNameSnapshot?: string | null;
  requestedAt?: string | null;
  respondedAt?: string | null;
  appliedAt?: string | null;
  withdrawnAt?: string | null;
}

export interface ServiceProviderChangeRequest {
  documentId: string;
  requestNo: string;
  version?: number | null;
  orderId: string;
  order: RequestOrderRef | null;
  originalDesignatedServiceProvider?: ServiceProviderRef | null;
  proposedServiceProvider?: ServiceProviderRef | null;
  reason?: string | null;
  status: string;
  requestedByName?: string | null;
  requestedAt?: string | null;
  expiresAt?: string | null;
  proposedDeadlineAt?: string | null;
  responseNote?: string | null;
  respondedAt?: string | null;
  forcedReason?: string | null;
  forcedByName?: string | null;
  forcedAt?: string | null;
}

export interface CollaborationRequestShare {
  serviceProviderId: string;
  serviceProvider?: ServiceProviderRef | null;
  rateBps: number;
  allocationStatus?: string | null;
}

export interface CollaborationRequest {
  documentId: string;
  requestNo: string;
  version: number;
  order: RequestOrderRef | null;
  requestType: string;
  status: string;
  requesterServiceProvider?: ServiceProviderRef | null;
  targetServiceProvider?: ServiceProviderRef | null;
  reason?: string | null;
  collaborationShares?: CollaborationRequestShare[] | null;
  requestedAt?: string | null;
  expiresAt?: string | null;
  inviteeRespondedAt?: string | null;
  reviewedAt?: string | null;
  resolutionSource?: string | null;
  reviewedByName?: string | null;
  resolutionReason?: string | null;
  attachments?: BusinessFile[] | null;
}
