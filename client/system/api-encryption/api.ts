// The encryption policy operations and the key their read is cached under.
import { request } from '@/core/api';
import type { EncryptionPolicy } from './model/policies';

export const encryptionPolicyKeys = {
  all: ['apiEncryptionPolicies'] as const,
};

export async function fetchPolicies(signal?: AbortSignal): Promise<EncryptionPolicy[]> {
  const reply = await request<{ data: EncryptionPolicy[] }>('apiEncryptionGetPolicies', {
    encryption: 'auto',
    signal,
  });
  return reply.data;
}

export interface PolicyChange {
  operationId: string;
  encryptionRequired: boolean;
  expectedVersion: number;
  reason: string;
}

// The change itself always travels sealed.
export async function changePolicy(
  input: PolicyChange,
  idempotencyKey: string,
): Promise<EncryptionPolicy> {
  const reply = await request<{ data: EncryptionPolicy }>('apiEncryptionPatchPolicy', {
    params: { operationId: input.operationId },
    body: {
      encryptionRequired: input.encryptionRequired,
      expectedVersion: input.expectedVersion,
      reason: input.reason,
    },
    idempotencyKey,
    encryption: 'required',
  });
  return reply.data;
}
