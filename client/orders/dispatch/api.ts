// The dispatch dialog's reads and writes, and the keys its reads are cached under.
import { newIdempotencyKey, request, requestPage } from '@/core/api';
import type {
  CollaborationShare,
  DispatchCandidate,
  ServiceProviderChangeRequest,
  ServiceProviderOption,
  UploadedProgressFile,
} from '../model/types';

export const dispatchKeys = {
  all: ['dispatch'] as const,
  candidates: (orderId: string) => ['dispatch', 'candidates', orderId] as const,
  /** One read of every provider, shared by every dialog that chooses one. */
  providerOptions: ['dispatch', 'providerOptions'] as const,
  approvedChangeRequests: (orderId: string) =>
    ['requests', 'designated', 'approved', orderId] as const,
};

/** Request queues the dispatch writes and the request dialogs change. */
export const requestKeys = {
  all: ['requests'] as const,
  owner: ['requests', 'owner'] as const,
  designated: ['requests', 'designated'] as const,
  collaboration: ['requests', 'collaboration'] as const,
};

export const PROVIDER_OPTIONS_PAGE_SIZE = 100;

export async function fetchCandidates(
  orderId: string,
  signal?: AbortSignal,
): Promise<DispatchCandidate[]> {
  const envelope = await request<{ data: DispatchCandidate[] }>('dispatchCandidates', {
    params: { orderId },
    encryption: 'auto',
    signal,
  });
  return Array.isArray(envelope.data) ? envelope.data : [];
}

/** Every provider: page 1 first, then the remaining pages at once. */
export async function fetchAllProviderOptions(
  signal?: AbortSignal,
): Promise<ServiceProviderOption[]> {
  const page = (n: number) =>
    requestPage<ServiceProviderOption>('serviceProvidersOptions', {
      query: { page: n, pageSize: PROVIDER_OPTIONS_PAGE_SIZE },
      encryption: 'auto',
      signal,
    });
  const first = await page(1);
  const rest = await Promise.all(
    Array.from({ length: Math.max(0, first.pageCount - 1) }, (_, i) => page(i + 2)),
  );
  return [first, ...rest].flatMap((p) => p.items);
}

/** The order's approved designated-provider change requests (one page of 100). */
export async function fetchApprovedChangeRequests(
  orderId: string,
  signal?: AbortSignal,
): Promise<ServiceProviderChangeRequest[]> {
  const page = await requestPage<ServiceProviderChangeRequest>(
    'dispatchServiceProviderChangeRequests',
    {
      query: { orderId, status: 'APPROVED', page: 1, pageSize: 100 },
      encryption: 'auto',
      signal,
    },
  );
  return page.items;
}

/** One dispatch write, as the dialog built it. */
export type DispatchSubmission =
  | {
      kind: 'assign';
      orderId: string;
      body: {
        serviceProviderId: string;
        reason: string;
        linkedServiceProviderChangeRequestId: string | null;
        expectedVersion: number;
      };
    }
  | {
      kind: 'reassign';
      orderId: string;
      body: {
        newServiceProviderId: string;
        collaborationShares: CollaborationShare[];
        reason: string;
        ownerReassignmentRequestId: string | null;
        newDeadlineAt: string | null;
        expectedVersion: number;
      };
    }
  | {
      kind: 'add-provider';
      orderId: string;
      body: {
        serviceProviderId: string;
        collaborationShares: CollaborationShare[];
        reason: string;
        expectedVersion: number;
      };
    }
  | {
      kind: 'shares';
      orderId: string;
      body: { collaborationShares: CollaborationShare[]; reason: string; expectedVersion: number };
    }
  | {
      kind: 'remove-provider';
      orderId: string;
      serviceProviderId: string;
      body: { collaborationShares: CollaborationShare[]; reason: string; expectedVersion: number };
    }
  | {
      kind: 'correct-progress';
      orderId: string;
      body: { percent: number; description: string; reason: string; expectedVersion: number };
    }
  | {
      kind: 'report-progress';
      orderId: string;
      body: {
        percent: number;
        description: string;
        attachmentFileIds: string[];
        reason: string;
        expectedVersion: number;
      };
    }
  | {
      kind: 'cancel-invitation';
      orderId: string;
      invitationId: string;
      body: { reason: string; expectedVersion: number };
    };

const OPERATION = {
  assign: 'dispatchAssign',
  reassign: 'dispatchReassign',
  'add-provider': 'dispatchAddServiceProvider',
  shares: 'dispatchUpdateCollaborationShares',
  'remove-provider': 'dispatchRemoveServiceProvider',
  'correct-progress': 'dispatchProgressCorrection',
  'report-progress': 'dispatchProgressOnBehalf',
  'cancel-invitation': 'dispatchCancelServiceProviderInvitation',
} as const;

export async function sendDispatchCommand(
  submission: DispatchSubmission,
  idempotencyKey: string,
): Promise<void> {
  const params: Record<string, string> = { orderId: submission.orderId };
  if (submission.kind === 'remove-provider') {
    params.serviceProviderId = submission.serviceProviderId;
  }
  if (submission.kind === 'cancel-invitation') params.invitationId = submission.invitationId;
  await request(OPERATION[submission.kind], {
    params,
    body: submission.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

/** Uploads one progress file of the order; the reply's business file. */
export async function uploadProgressMedia(
  orderId: string,
  file: File,
  signal?: AbortSignal,
): Promise<UploadedProgressFile> {
  const form = new FormData();
  form.append('purpose', 'ORDER_PROGRESS');
  form.append('orderId', orderId);
  form.append('file', file, file.name);
  const envelope = await request<{ data: UploadedProgressFile }>('orderProgressMediaUpload', {
    body: form,
    idempotencyKey: newIdempotencyKey(),
    encryption: 'auto',
    timeout: 180_000,
    signal,
  });
  return envelope.data;
}
