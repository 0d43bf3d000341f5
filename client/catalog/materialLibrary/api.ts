// The material library's operations and the one key family its reads are cached under.
import { directStorageUpload, request, type UploadProgress } from '@/core/api';
import { listFetcher } from '@/core/list';
import type { FolderNode, UploadSession, UploadStatus } from './materialRules';

export interface MaterialAsset {
  documentId: string;
  assetNo: string;
  title: string;
  originalFilename: string;
  description: string | null;
  kind: string;
  status: string;
  isPublic: boolean;
  publicUrl: string | null;
  publishedAt: string | null;
  sizeBytes: string;
  mimeType: string;
  extension: string;
  width: number | null;
  height: number | null;
  durationSeconds: number | null;
  codec: string | null;
  referenceCount: number;
  sha256: string;
  createdBy: { name: string } | null;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  version: number;
  folder: { documentId: string; path: string } | null;
  tags: { documentId: string; name: string }[];
}

export interface MaterialTag {
  documentId: string;
  name: string;
}

export interface AccessGrant {
  url: string;
  expiresInSeconds?: number;
  variant?: string;
}

export const materialKeys = {
  all: ['materials'] as const,
  assets: ['materials', 'assets'] as const,
  folders: ['materials', 'folders'] as const,
  tags: ['materials', 'tags'] as const,
};

export const fetchAssets = listFetcher<MaterialAsset>('materialAssetsList');

export async function fetchFolders(signal?: AbortSignal): Promise<FolderNode[]> {
  const envelope = await request<{ data?: FolderNode[] }>('materialFoldersList', {
    encryption: 'auto',
    signal,
  });
  return envelope.data ?? [];
}

export async function fetchTags(signal?: AbortSignal): Promise<MaterialTag[]> {
  const envelope = await request<{ data?: MaterialTag[] }>('materialTagsList', {
    query: { limit: 50 },
    encryption: 'auto',
    signal,
  });
  return envelope.data ?? [];
}

const data = async <T>(reply: Promise<{ data?: T }>): Promise<T> => (await reply).data as T;

export interface AssetChange {
  id: string;
  expectedVersion: number;
  title?: string;
  description?: string | null;
  folderId?: string | null;
  isPublic?: boolean;
  tags?: string[];
}

export function updateAsset({ id, ...body }: AssetChange, idempotencyKey: string) {
  return data<MaterialAsset>(
    request('materialAssetsUpdate', {
      params: { assetId: id },
      body,
      idempotencyKey,
      encryption: 'auto',
    }),
  );
}

export function changeAssetStatus(
  input: { id: string; expectedVersion: number; to: 'ARCHIVED' | 'ACTIVE' },
  idempotencyKey: string,
) {
  return data<MaterialAsset>(
    request(input.to === 'ARCHIVED' ? 'materialAssetsArchive' : 'materialAssetsRestore', {
      params: { assetId: input.id },
      body: { expectedVersion: input.expectedVersion },
      idempotencyKey,
      encryption: 'auto',
    }),
  );
}

/** A fresh signed address of a private asset; never cached. */
export function fetchAccessUrl(assetId: string, signal?: AbortSignal) {
  return data<AccessGrant>(
    request('materialAssetsGetAccessUrl', {
      params: { assetId },
      query: { variant: 'original' },
      encryption: 'auto',
      signal,
    }),
  );
}

export interface FolderChange {
  id?: string;
  expectedVersion?: number;
  name: string;
  parentId: string | null;
  sortOrder: number;
}

export function saveFolder({ id, ...body }: FolderChange, idempotencyKey: string) {
  return data<FolderNode>(
    id
      ? request('materialFoldersUpdate', {
          params: { folderId: id },
          body,
          idempotencyKey,
          encryption: 'auto',
        })
      : request('materialFoldersCreate', { body, idempotencyKey, encryption: 'auto' }),
  );
}

export function deleteFolder(input: { id: string }, idempotencyKey: string) {
  return request('materialFoldersDelete', {
    params: { folderId: input.id },
    idempotencyKey,
    encryption: 'auto',
  });
}

export interface UploadStart {
  originalFilename: string;
  declaredMimeType: string;
  sizeBytes: string;
  title: string;
  description?: string;
  folderId: string | null;
  tags: string[];
}

export function startUpload(body: UploadStart, idempotencyKey: string) {
  return data<UploadSession>(
    request('materialUploadsCreate', { body, idempotencyKey, encryption: 'auto' }),
  );
}

export function completeUpload(uploadId: string, idempotencyKey: string) {
  return data<UploadStatus<MaterialAsset>>(
    request('materialUploadsComplete', {
      params: { uploadId },
      idempotencyKey,
      encryption: 'auto',
    }),
  );
}

export function readUpload(uploadId: string) {
  return data<UploadStatus<MaterialAsset>>(
    request('materialUploadsGet', { params: { uploadId }, encryption: 'auto' }),
  );
}

export function sendToStorage(session: UploadSession, file: File, onProgress: UploadProgress) {
  return directStorageUpload(session.url, session.fields, file, undefined, onProgress);
}
