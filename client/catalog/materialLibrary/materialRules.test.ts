import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api';
import {
  flattenFolders,
  folderIndent,
  formatDuration,
  formatSize,
  isAllowedMime,
  materialMimeType,
  parseTags,
  runUpload,
  mediaSizeText,
  type UploadSteps,
} from './materialRules';

describe('material file types', () => {
  it.each([
    ['CLIP.MOV', '', 'video/quicktime', true],
    ['photo.JPG', '', 'image/jpeg', true],
    ['voice.m4a', '', 'audio/mp4', true],
    ['notes.txt', ' Text/Plain ', 'text/plain', true],
    ['anim.gif', 'image/gif', 'image/gif', false],
    ['anim.gif', '', '', false],
    ['README', '', '', false],
    ['page.html', 'text/html', 'text/html', false],
  ])('%s declared "%s" is %s (allowed %s)', (name, type, mime, allowed) => {
    expect(materialMimeType({ name, type })).toBe(mime);
    expect(isAllowedMime(mime)).toBe(allowed);
  });
});

describe('tags text', () => {
  it('keeps the first ten distinct names of mixed commas', () => {
    const text = Array.from({ length: 12 }, (_, i) => `标签${i + 1}`).join('，');
    expect(parseTags(text)).toEqual(Array.from({ length: 10 }, (_, i) => `标签${i + 1}`));
  });
  it.each([
    ['轮播图, 英雄，促销', ['轮播图', '英雄', '促销']],
    [' , ，英雄,英雄 ', ['英雄']],
    ['', []],
  ])('"%s"', (text, tags) => expect(parseTags(text)).toEqual(tags));
});

describe('display formats', () => {
  it.each([
    [null, '0 B'],
    ['abc', '0 B'],
    ['-5', '0 B'],
    ['0', '0 B'],
    ['1023', '1023 B'],
    ['1024', '1.0 KB'],
    [1536, '1.5 KB'],
    [5 * 1024 ** 2, '5.0 MB'],
    [3 * 1024 ** 3, '3.00 GB'],
  ])('size %s → %s', (size, text) => expect(formatSize(size)).toBe(text));

  it.each([
    [null, '--'],
    [0, '--'],
    [-3, '--'],
    [5, '0:05'],
    [65, '1:05'],
    [3600, '60:00'],
  ])('duration %s → %s', (seconds, text) => expect(formatDuration(seconds)).toBe(text));

  it.each([
    [0, 8],
    [1, 8],
    [2, 20],
    [3, 32],
  ])('depth %i indents %i px', (depth, px) => expect(folderIndent(depth)).toBe(px));

  it('describes an asset by its size, else its duration, else its extension', () => {
    expect(mediaSizeText({ width: 1920, height: 1080, durationSeconds: 3, extension: 'png' })).toBe(
      '1920×1080',
    );
    expect(
      mediaSizeText({ width: null, height: null, durationSeconds: 95, extension: 'mp4' }),
    ).toBe('1:35');
    expect(mediaSizeText({ extension: 'pdf' })).toBe('PDF');
  });

  it('flattens the folder tree depth-first', () => {
    const node = (name: string, children: ReturnType<typeof leaf>[] = []) => ({
      ...leaf(name),
      children,
    });
    const flat = flattenFolders([node('主视觉', [node('海报', [leaf('英雄')])]), leaf('图标')]);
    expect(flat.map((f) => `${f.name}:${f.depth}`)).toEqual([
      '主视觉:0',
      '海报:1',
      '英雄:2',
      '图标:0',
    ]);
  });
});

function leaf(name: string) {
  return { documentId: name, name, parentId: null, sortOrder: 0, version: 1, path: name };
}

describe('upload sequence', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  interface Asset {
    documentId: string;
    version: number;
    isPublic: boolean;
  }
  const asset: Asset = { documentId: 'a1', version: 1, isPublic: false };

  function steps(statuses: string[], extra: Partial<UploadSteps<Asset>> = {}) {
    const reads = vi.fn(async () => {
      const status = statuses.length > 1 ? statuses.shift()! : statuses[0]!;
      return {
        status,
        materialAsset: status === 'COMPLETED' ? asset : null,
        failure:
          status === 'FAILED'
            ? { code: 'MATERIAL_CONTENT_MISMATCH', message: '文件内容与声明的格式不符' }
            : null,
      };
    });
    const order: string[] = [];
    const all: UploadSteps<Asset> = {
      start: async () => {
        order.push('start');
        return { uploadId: 'u1', url: 'http://127.0.0.1/s', fields: {} };
      },
      send: async () => order.push('send'),
      complete: async () => order.push('complete'),
      status: reads,
      ...extra,
    };
    return { all, reads, order };
  }

  it('polls every 1500 ms until the asset is completed', async () => {
    const { all, reads, order } = steps(['VALIDATING', 'VALIDATING', 'COMPLETED']);
    const done = runUpload(all);
    await vi.advanceTimersByTimeAsync(3000);
    await expect(done).resolves.toEqual({ asset, publicFailed: false });
    expect(order).toEqual(['start', 'send', 'complete']);
    expect(reads).toHaveBeenCalledTimes(3);
  });

  it('fails with the server code and text of a failed session', async () => {
    const { all } = steps(['FAILED']);
    await expect(runUpload(all)).rejects.toMatchObject({
      status: 422,
      code: 'MATERIAL_CONTENT_MISMATCH',
      message: '文件内容与声明的格式不符',
    });
  });

  it('falls back to the generic failure of an expired session without details', async () => {
    const { all } = steps(['EXPIRED']);
    await expect(runUpload(all)).rejects.toMatchObject({
      code: 'MATERIAL_UPLOAD_FAILED',
      message: '素材校验失败',
    });
  });

  it('gives up 180 s after completing', async () => {
    const { all, reads } = steps(['VALIDATING']);
    const done = runUpload(all);
    const caught = done.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(181_000);
    const error = (await caught) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error.code).toBe('MATERIAL_VALIDATION_TIMEOUT');
    expect(error.message).toBe('素材仍在校验中，请稍后刷新列表查看结果');
    expect(error.status).toBe(0);
    expect(reads.mock.calls.length).toBe(121);
  });

  it('keeps the asset private when the public update fails', async () => {
    const { all } = steps(['COMPLETED'], {
      makePublic: async () => {
        throw new ApiError({
          status: 409,
          code: 'MATERIAL_ASSET_VERSION_CONFLICT',
          message: '冲突',
        });
      },
    });
    await expect(runUpload(all)).resolves.toEqual({ asset, publicFailed: true });
  });

  it('returns the public asset when the update succeeds', async () => {
    const published = { ...asset, version: 2, isPublic: true };
    const { all } = steps(['COMPLETED'], { makePublic: async () => published });
    await expect(runUpload(all)).resolves.toEqual({ asset: published, publicFailed: false });
  });
});
