// Texts of the media preview: title, badge, size and the zoom steps.
import type { BusinessFile } from '../model/types';

export interface PreviewAttachment {
  documentId: string;
  fileNo: string;
  purpose: string;
  status: string;
  mediaType: 'IMAGE' | 'VIDEO';
  mimeType: string;
  sizeBytes: string | number | null;
  width: number | null;
  height: number | null;
  url: string;
  originalFilename: string;
  validationStatus: string;
}

/** "1.2 KB", "3.45 MB", "512 B"; "" for a missing or non-positive size. */
export function fileSizeText(size: string | number | null | undefined): string {
  const n = typeof size === 'string' ? Number(size) : size;
  if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) return '';
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / (1024 * 1024)).toFixed(2)} MB`;
}

function kindOf(attachment: Pick<PreviewAttachment, 'mediaType' | 'mimeType'>): string {
  const mime = attachment.mimeType.toLowerCase();
  if (mime === 'application/pdf') return 'PDF';
  if (mime === 'text/plain') return 'TXT';
  return attachment.mediaType === 'VIDEO' ? '视频' : '图片';
}

export function previewTitle(attachment: PreviewAttachment): string {
  return attachment.originalFilename.trim() || `${kindOf(attachment)}附件`;
}

export function previewBadge(
  attachment: Pick<PreviewAttachment, 'mimeType' | 'mediaType'>,
): string {
  const subtype = attachment.mimeType.split('/')[1]?.split(';')[0]?.trim();
  if (subtype) return subtype.toUpperCase();
  return attachment.mediaType === 'VIDEO' ? 'MP4' : 'IMAGE';
}

export function previewSubline(attachment: PreviewAttachment): string {
  const parts = [attachment.mediaType === 'VIDEO' ? '视频文件' : '图片文件'];
  if (attachment.width && attachment.height)
    parts.push(`${attachment.width} × ${attachment.height}`);
  const size = fileSizeText(attachment.sizeBytes);
  if (size) parts.push(size);
  return parts.join(' · ');
}

export const ZOOM_MIN = 25;
export const ZOOM_MAX = 400;
export const ZOOM_STEP = 25;

export function stepZoom(zoom: number, direction: 1 | -1): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom + direction * ZOOM_STEP));
}

/** Rotation kept within 0-270 degrees. */
export function stepRotation(rotation: number, direction: 1 | -1): number {
  return (((rotation + direction * 90) % 360) + 360) % 360;
}

/** What an order screen hands to the preview for one of its business files. */
export function previewFromBusinessFile(
  file: Omit<BusinessFile, 'purpose'>,
  url: string,
): PreviewAttachment {
  const video = file.mediaType === 'VIDEO';
  return {
    documentId: file.documentId,
    fileNo: file.fileNo,
    purpose: 'CHAT_ATTACHMENT',
    status: file.status || 'CONFIRMED',
    mediaType: video ? 'VIDEO' : 'IMAGE',
    mimeType: file.mimeType || (video ? 'video/mp4' : 'image/jpeg'),
    sizeBytes: file.sizeBytes ?? null,
    width: file.width ?? null,
    height: file.height ?? null,
    url,
    originalFilename: file.fileNo,
    validationStatus: 'PASSED',
  };
}
