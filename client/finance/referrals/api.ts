// Referral programs, relations and first-order commissions; every write marks the whole
// referral family stale (programs, relations, commissions, their choice lists).
import { request, requestPage, requestReply } from '@/core/api';
import type { PagedResult } from '@/core/api';
import { listFetcher, type AppliedQuery } from '@/core/list';

export const referralKeys = {
  all: ['referrals'] as const,
  programs: ['referrals', 'programs'] as const,
  relations: ['referrals', 'relations'] as const,
  commissions: ['referrals', 'commissions'] as const,
  enabledPrograms: ['referrals', 'choices', 'enabledPrograms'] as const,
  providers: ['referrals', 'choices', 'providers'] as const,
};

export interface ReferralProgram {
  documentId: string;
  code: string;
  programNo: string;
  subjectType: string;
  subjectName: string;
  serviceProvider?: {
    documentId: string;
    displayName?: string | null;
    serviceProviderNo?: string | null;
  } | null;
  rateBps: number;
  status: string;
  effectiveFrom?: string | null;
  effectiveTo?: string | null;
}

export interface ReferralRelation {
  documentId: string;
  owner?: { ownerNo?: string | null } | null;
  referralProgram?: { documentId: string; subjectName?: string | null } | null;
  codeSnapshot: string;
  rateBpsSnapshot: number;
  status: string;
  firstOrderState?: string | null;
  establishedAt: string;
}

export interface FirstOrderCommission {
  documentId: string;
  commissionNo: string;
  orderNo?: string | null;
  baseAmountMinor: string;
  rateBps: number;
  finalAmountMinor: string;
  status: string;
  generatedAt: string;
  settledAt?: string | null;
}

export interface ProviderChoice {
  documentId: string;
  displayName: string;
  serviceProviderNo: string;
}

export const fetchPrograms = listFetcher<ReferralProgram>('referralProgramsList');
export const fetchRelations = listFetcher<ReferralRelation>('referralRelationsList');
export const fetchCommissions = listFetcher<FirstOrderCommission>('referralCommissionsList');

export function fetchEnabledProgramPage(
  page: number,
  signal?: AbortSignal,
): Promise<PagedResult<ReferralProgram>> {
  return requestPage<ReferralProgram>('referralProgramsList', {
    query: { status: 'ENABLED', page, pageSize: 100 },
    encryption: 'auto',
    signal,
  });
}

export function fetchProviderPage(
  page: number,
  signal?: AbortSignal,
): Promise<PagedResult<ProviderChoice>> {
  return requestPage<ProviderChoice>('serviceProvidersList', {
    query: { blocked: 'false', page, pageSize: 100 },
    encryption: 'auto',
    signal,
  });
}

export interface ProgramBody {
  subjectName: string;
  rateBps: number;
  effectiveFrom: string | null;
  effectiveTo: string | null;
}

export function createProgram(
  input: ProgramBody & { subjectType: string; serviceProviderId: string | null; status: string },
  idempotencyKey: string,
) {
  return request('referralProgramsCreate', { body: input, idempotencyKey, encryption: 'auto' });
}

export function updateProgram(input: ProgramBody & { id: string }, idempotencyKey: string) {
  const { id, ...body } = input;
  return request('referralProgramsUpdate', {
    params: { programId: id },
    body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export function changeProgramStatus(
  input: { id: string; status: string; reason: string },
  idempotencyKey: string,
) {
  return request('referralProgramsStatus', {
    params: { programId: input.id },
    body: { status: input.status, reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
}

export function correctRelation(
  input: { id: string; newReferralProgramId: string; reason: string },
  idempotencyKey: string,
) {
  return request('referralRelationsCorrect', {
    params: { relationId: input.id },
    body: { newReferralProgramId: input.newReferralProgramId, reason: input.reason },
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function exportCommissions(query: AppliedQuery): Promise<Blob> {
  const reply = await requestReply<Blob>('referralCommissionsExport', {
    query,
    encryption: 'auto',
    responseType: 'blob',
    timeout: 120_000,
  });
  return reply.body;
}
