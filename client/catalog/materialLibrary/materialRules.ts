// The material library's rules that need no screen: file types, tags, display formats and the
// upload sequence.
import { ApiError } from '@/core/api';

export const ALLOWED_MIME_TYPES = [
  'image/jpeg',
  'image/png',
  'image/webp',
  'video/mp4',
  'video/quicktime',
  'audio/mpeg',
  'audio/mp4',
  'audio/wav',
  'application/pdf',
  'text/plain',
] as const;

export const MATERIAL_KINDS = ['IMAGE', 'VIDEO', 'AUDIO', 'PDF', 'TEXT'] as const;

const MIME_BY_EXTENSION: Readonly<Record<string, string>> = {
  jpeg: 'image/jpeg',
  jpg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  mp4: 'video/mp4',
  mov: 'video/quicktime',
  mp3: 'audio/mpeg',
  m4a: 'audio/mp4',
  wav: 'audio/wav',
  pdf: 'application/pdf',
  txt: 'text/plain',
};

/** The declared type (trimmed, lower case), else the one of the file-name extension. */
export function materialMimeType(file: { name: string; type: string }): string {
  const declared = file.type.trim().toLowerCase();
  if (declared) return declared;
  const dot = file.name.lastIndexOf('.');
  const extension = dot < 0 ? '' : file.name.slice(dot + 1).toLowerCase();
  return MIME_BY_EXTENSION[extension] ?? '';
}

export function isAllowedMime(mime: string): boolean {
  return (ALLOWED_MIME_TYPES as readonly string[]).includes(mime);
}

export const mimeNotAllowed = () =>
  new ApiError({
    status: 422,
    code: 'MATERIAL_MIME_NOT_ALLOWED',
    message: '该文件格式不在素材中心允许范围内',
  });

/** Split on "," and "，", trimmed, empty parts and repeats dropped, the first ten kept. */
export function parseTags(text: string): string[] {
  const names: string[] = [];
  for (const part of text.split(/[,，]/)) {
    const name = part.trim();
    if (name && !names.includes(name)) names.push(name);
    if (names.length === 10) break;
  }
  return names;
}

/** "0 B" for a missing or non-positive size; B, KB and MB with one decimal, GB with two. */
export function formatSize(size: string | number | null | undefined): string {
  const bytes = typeof size === 'string' ? Number(size) : size;
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes <= 0) return '0 B';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 ** 3) return `${(bytes / 1024 ** 2).toFixed(1)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
}

/** "--" when missing or not positive, else minutes + ":" + two-digit seconds. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds <= 0) {
    return '--';
  }
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** zh-CN year, two-digit month, day, hour and minute, 24-hour; "--" when missing or invalid. */
export function formatMaterialTime(iso: string | null | undefined): string {
  if (!iso) return '--';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '--';
  return date.toLocaleString('zh-CN', {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hour12: false,
  });
}

/** Left indent of a folder in the side bar: 8 + 12 × (depth − 1) pixels, at least 8. */
export function folderIndent(depth: number): number {
  return Math.max(8, 8 + 12 * (depth - 1));
}

export interface SpecSource {
  width?: number | null;
  height?: number | null;
  durationSeconds?: number | null;
  extension?: string | null;
}

/** Width × height when both are known, else the duration, else the upper-case extension. */
export function mediaSizeText(asset: SpecSource): string {
  if (asset.width && asset.height) return `${asset.width}×${asset.height}`;
  if (asset.durationSeconds && asset.durationSeconds > 0) {
    return formatDuration(asset.durationSeconds);
  }
  return (asset.extension ?? '').toUpperCase();
}

export interface FolderNode {
  documentId: string;
  name: string;
  parentId: string | null;
  sortOrder: number;
  version: number;
  path: string;
  children?: FolderNode[];
}

export interface FlatFolder extends FolderNode {
  depth: number;
}

/** The tree flattened depth-first, top-level folders at depth 0. */
export function flattenFolders(tree: readonly FolderNode[], depth = 0): FlatFolder[] {
  return tree.flatMap((folder) => [
    { ...folder, depth },
    ...flattenFolders(folder.children ?? [], depth + 1),
  ]);
}

// --- the upload sequence ---

export const POLL_INTERVAL_MS = 1500;
export const VALIDATION_DEADLINE_MS = 180_000;

export interface UploadSession {
  uploadId: string;
  url: string;
  fields: Record<string, string>;
}

export interface UploadStatus<A> {
  status: string;
  materialAsset?: A | null;
  failure?: { code?: string; message?: string } | null;
}

export interface UploadSteps<A extends { version: number }> {
  start: () => Promise<UploadSession>;
  send: (session: UploadSession) => Promise<unknown>;
  complete: (uploadId: string) => Promise<unknown>;
  status: (uploadId: string) => Promise<UploadStatus<A>>;
  makePublic?: (asset: A) => Promise<A>;
  /** Waits between reads of the status (fake timers in tests). */
  wait?: (ms: number) => Promise<void>;
  now?: () => number;
  onPhase?: (phase: 'sending' | 'validating' | 'publishing') => void;
}

export interface UploadOutcome<A> {
  asset: A;
  /** Public access was asked for and could not be set: the asset stays private. */
  publicFailed: boolean;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Start, send, complete, then read the status every 1500 ms until 180 s after completing;
 * a failed or expired session fails with its own code and text. Public access is a separate
 * update whose failure leaves the uploaded asset private.
 */
export async function runUpload<A extends { version: number }>(
  steps: UploadSteps<A>,
): Promise<UploadOutcome<A>> {
  const wait = steps.wait ?? sleep;
  const now = steps.now ?? Date.now;
  const session = await steps.start();
  steps.onPhase?.('sending');
  await steps.send(session);
  await steps.complete(session.uploadId);
  steps.onPhase?.('validating');
  const deadline = now() + VALIDATION_DEADLINE_MS;
  for (;;) {
    const reply = await steps.status(session.uploadId);
    if (reply.status === 'COMPLETED' && reply.materialAsset) {
      let asset = reply.materialAsset;
      if (!steps.makePublic) return { asset, publicFailed: false };
      steps.onPhase?.('publishing');
      try {
        asset = await steps.makePublic(asset);
        return { asset, publicFailed: false };
      } catch {
        return { asset, publicFailed: true };
      }
    }
    if (reply.status === 'FAILED' || reply.status === 'EXPIRED') {
      throw new ApiError({
        status: 422,
        code: reply.failure?.code || 'MATERIAL_UPLOAD_FAILED',
        message: reply.failure?.message || '素材校验失败',
      });
    }
    if (now() >= deadline) {
      throw new ApiError({
        status: 0,
        code: 'MATERIAL_VALIDATION_TIMEOUT',
        message: '素材仍在校验中，请稍后刷新列表查看结果',
      });
    }
    await wait(POLL_INTERVAL_MS);
  }
}
