import { describe, expect, it } from 'vitest';
import {
  fileSizeText,
  previewBadge,
  previewFromBusinessFile,
  previewSubline,
  previewTitle,
  stepRotation,
  stepZoom,
} from './mediaText';

const video = previewFromBusinessFile(
  {
    documentId: 'f1',
    fileNo: 'BF00000001',
    mediaType: 'VIDEO',
    sizeBytes: '13670',
    width: 320,
    height: 180,
  },
  'https://files.test/a',
);

describe('media preview texts', () => {
  it.each([
    [0, ''],
    [-5, ''],
    [null, ''],
    ['x', ''],
    [512, '512 B'],
    [1536, '1.5 KB'],
    [3 * 1024 * 1024 + 1024 * 400, '3.39 MB'],
  ])('size %s reads "%s"', (size, text) => expect(fileSizeText(size)).toBe(text));

  it('fills an order file for the preview', () => {
    expect(video).toMatchObject({
      purpose: 'CHAT_ATTACHMENT',
      status: 'CONFIRMED',
      mediaType: 'VIDEO',
      mimeType: 'video/mp4',
      originalFilename: 'BF00000001',
      validationStatus: 'PASSED',
    });
    expect(
      previewFromBusinessFile({ documentId: 'i', fileNo: '', mediaType: 'IMAGE' }, 'u').mimeType,
    ).toBe('image/jpeg');
  });

  it('titles, badges and sub-lines', () => {
    expect(previewTitle(video)).toBe('BF00000001');
    expect(previewTitle({ ...video, originalFilename: '  ' })).toBe('视频附件');
    expect(
      previewTitle({
        ...video,
        originalFilename: '',
        mediaType: 'IMAGE',
        mimeType: 'application/pdf',
      }),
    ).toBe('PDF附件');
    expect(previewBadge({ mimeType: 'image/webp', mediaType: 'IMAGE' })).toBe('WEBP');
    expect(previewBadge({ mimeType: '', mediaType: 'VIDEO' })).toBe('MP4');
    expect(previewBadge({ mimeType: '', mediaType: 'IMAGE' })).toBe('IMAGE');
    expect(previewSubline(video)).toBe('视频文件 · 320 × 180 · 13.3 KB');
    expect(previewSubline({ ...video, mediaType: 'IMAGE', width: null, sizeBytes: null })).toBe(
      '图片文件',
    );
  });

  it('zooms in 25 % steps between 25 and 400 and rotates in quarter turns', () => {
    expect(stepZoom(100, 1)).toBe(125);
    expect(stepZoom(400, 1)).toBe(400);
    expect(stepZoom(25, -1)).toBe(25);
    expect(stepRotation(0, -1)).toBe(270);
    expect(stepRotation(270, 1)).toBe(0);
  });
});
