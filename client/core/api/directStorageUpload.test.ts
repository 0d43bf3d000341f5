import { afterEach, describe, expect, it, vi } from 'vitest';
import { directStorageUpload } from './directStorageUpload';
import { newIdempotencyKey } from './request';

afterEach(() => {
  vi.unstubAllGlobals();
});

const file = () => new File(['png'], 'logo.png', { type: 'image/png' });

describe('direct storage upload', () => {
  it('posts the fields and then the file, without Admin API headers', async () => {
    const fetchMock = vi.fn((_url: string, _init: RequestInit) =>
      Promise.resolve(new Response(null, { status: 204 })),
    );
    vi.stubGlobal('fetch', fetchMock);
    await directStorageUpload(
      'https://oss.example.com/bucket',
      { key: 'a/b.png', policy: 'p' },
      file(),
    );
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe('https://oss.example.com/bucket');
    expect(init.method).toBe('POST');
    expect(init.headers).toBeUndefined();
    const form = init.body as FormData;
    expect([...form.keys()]).toEqual(['key', 'policy', 'file']);
    expect((form.get('file') as File).name).toBe('logo.png');
  });

  it.each(['ftp://oss.example.com/x', 'javascript:alert(1)', '/relative', 'not a url'])(
    'refuses the address %s',
    async (url) => {
      const fetchMock = vi.fn();
      vi.stubGlobal('fetch', fetchMock);
      await expect(directStorageUpload(url, {}, file())).rejects.toMatchObject({
        status: 0,
        code: 'UPLOAD_URL_INVALID',
        message: '素材上传地址无效',
      });
      expect(fetchMock).not.toHaveBeenCalled();
    },
  );

  it.each([
    [
      'a refusal',
      () => Promise.resolve(new Response('denied', { status: 403 })),
      403,
      '素材直传失败，请重试',
    ],
    [
      'no connection',
      () => Promise.reject(new TypeError('Failed to fetch')),
      0,
      '无法连接素材存储服务',
    ],
  ])('reports %s', async (_name, reply, status, message) => {
    vi.stubGlobal('fetch', vi.fn(reply));
    await expect(directStorageUpload('http://127.0.0.1:9000/b', {}, file())).rejects.toMatchObject({
      status,
      code: 'MATERIAL_DIRECT_UPLOAD_FAILED',
      message,
    });
  });
});

describe('idempotency keys', () => {
  it('are distinct version-4 UUIDs', () => {
    const keys = new Set(Array.from({ length: 20 }, () => newIdempotencyKey()));
    expect(keys.size).toBe(20);
    for (const key of keys) {
      expect(key).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    }
  });
});
