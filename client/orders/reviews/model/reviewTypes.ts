// Reviews and review appeals as the Admin API sends them; every member is read defensively.

export interface ReviewPerson {
  displayName?: string | null;
  serviceProviderNo?: string | null;
}

export interface Review {
  documentId: string;
  orderId?: string | null;
  orderNo?: string | null;
  order?: { documentId?: string | null; orderNo?: string | null } | null;
  serviceProvider?: ReviewPerson | null;
  owner?: { nickname?: string | null; ownerNo?: string | null } | null;
  isAnonymous?: boolean | null;
  rating: number;
  content?: string | null;
  status: string;
  submittedAt?: string | null;
  version: number;
}

export interface ReviewAppeal {
  documentId: string;
  appealNo: string;
  appealIndex?: number | null;
  version: number;
  status: string;
  review?: { order?: { documentId?: string | null; orderNo?: string | null } | null } | null;
  serviceProvider?: ReviewPerson | null;
  expectedAction?: string | null;
  reason?: string | null;
  originalRatingSnapshot?: number | null;
  originalContentSnapshot?: string | null;
  suggestedRating?: number | null;
  suggestedContent?: string | null;
  appliedAction?: string | null;
  resolvedRating?: number | null;
  resolvedContent?: string | null;
  decisionReason?: string | null;
  decidedByNameSnapshot?: string | null;
  decidedAt?: string | null;
  submittedAt?: string | null;
}
