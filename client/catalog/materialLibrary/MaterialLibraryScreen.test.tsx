import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api';
import { getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { MaterialAsset } from './api';
import MaterialLibraryScreen from './MaterialLibraryScreen';

type Query = Record<string, string>;
const fetchAssets =
  vi.fn<
    (
      query: Query,
      paging: { page: number; pageSize: number },
    ) => Promise<PagedResult<MaterialAsset>>
  >();
const fetchAccessUrl = vi.fn<(id: string) => Promise<{ url: string; expiresInSeconds: number }>>();
const startUpload = vi.fn();

vi.mock('./api', () => ({
  materialKeys: {
    all: ['materials'],
    assets: ['materials', 'assets'],
    folders: ['materials', 'folders'],
    tags: ['materials', 'tags'],
  },
  fetchAssets: (query: Query, paging: { page: number; pageSize: number }) =>
    fetchAssets(query, paging),
  fetchFolders: async () => [
    {
      documentId: 'f1',
      name: '主视觉素材',
      parentId: null,
      sortOrder: 0,
      version: 1,
      path: '主视觉素材',
      children: [],
    },
  ],
  fetchTags: async () => [{ documentId: 't1', name: '英雄' }],
  fetchAccessUrl: (id: string) => fetchAccessUrl(id),
  startUpload: (...args: unknown[]) => startUpload(...args),
  updateAsset: vi.fn(),
  changeAssetStatus: vi.fn(),
  saveFolder: vi.fn(),
  deleteFolder: vi.fn(),
  completeUpload: vi.fn(),
  readUpload: vi.fn(),
  sendToStorage: vi.fn(),
}));

const asset: MaterialAsset = {
  documentId: 'a1',
  assetNo: 'SC2026100001',
  title: '李白英雄海报',
  originalFilename: 'hero-libai.png',
  description: '<b>不是 HTML</b>',
  kind: 'IMAGE',
  status: 'ACTIVE',
  isPublic: false,
  publicUrl: null,
  publishedAt: null,
  sizeBytes: '20480',
  mimeType: 'image/png',
  extension: 'png',
  width: 320,
  height: 180,
  durationSeconds: null,
  codec: null,
  referenceCount: 2,
  sha256: 'ab'.repeat(32),
  createdBy: { name: '岚澈' },
  createdAt: '2026-12-01T02:00:00.000Z',
  updatedAt: '2026-12-01T02:00:00.000Z',
  archivedAt: null,
  version: 1,
  folder: null,
  tags: [{ documentId: 't1', name: '英雄' }],
};

beforeEach(() => {
  fetchAssets.mockReset().mockResolvedValue({
    items: [asset],
    page: 1,
    pageSize: 16,
    pageCount: 1,
    total: 1,
    requestId: '',
  });
  fetchAccessUrl
    .mockReset()
    .mockResolvedValue({ url: 'http://127.0.0.1/f?sig', expiresInSeconds: 300 });
  startUpload.mockReset();
});

const manager = ['material-library.read', 'material-library.manage'];

describe('MaterialLibraryScreen', { timeout: 20_000 }, () => {
  it('asks for a fresh signed address at each opening of a private preview', async () => {
    const { user } = renderScreen(<MaterialLibraryScreen />, {
      path: '/product-management/material-library',
      permissions: manager,
    });
    const card = await screen.findByRole('article', { name: '李白英雄海报' });
    for (let i = 1; i <= 2; i += 1) {
      await user.click(within(card).getByRole('button', { name: '安全预览' }));
      expect(await screen.findByText(/有效期 300 秒/)).toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: '关闭' }));
      await waitFor(() => expect(fetchAccessUrl).toHaveBeenCalledTimes(i));
    }
  });

  it('refuses a GIF before any request and shows text as text', async () => {
    const { user } = renderScreen(<MaterialLibraryScreen />, {
      path: '/product-management/material-library',
      permissions: manager,
    });
    await user.click(await screen.findByRole('article', { name: '李白英雄海报' }));
    const details = screen.getByRole('complementary', { name: '素材详情检视' });
    expect(within(details).getByText('<b>不是 HTML</b>')).toBeInTheDocument();
    expect(within(details).getByText('320 × 180 px')).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: '上传素材' }));
    const gif = new File(['GIF89a'], 'anim.gif', { type: 'image/gif' });
    // The chooser's type list would hide it; a dropped or scripted file still gets here.
    fireEvent.change(screen.getByLabelText('素材文件'), { target: { files: [gif] } });
    expect(screen.getByLabelText('素材标题')).toHaveValue('anim.gif');
    await user.click(screen.getByRole('button', { name: '上传并校验' }));
    await waitFor(() =>
      expect(getMessages().map((m) => m.text)).toContain('该文件格式不在素材中心允许范围内'),
    );
    expect(startUpload).not.toHaveBeenCalled();
  });

  it('sends ROOT for uncategorised and refuses changes without the manage code', async () => {
    const { user } = renderScreen(<MaterialLibraryScreen />, {
      path: '/product-management/material-library',
      permissions: ['material-library.read'],
    });
    await screen.findByRole('article', { name: '李白英雄海报' });
    await user.click(screen.getByRole('button', { name: '未分类素材' }));
    await waitFor(() =>
      expect(fetchAssets).toHaveBeenLastCalledWith(
        { status: 'ACTIVE', folderId: 'ROOT' },
        { page: 1, pageSize: 16 },
      ),
    );
    expect(await screen.findByText('目录: 未分类')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '上传素材' }));
    expect(getMessages().map((m) => m.text)).toContain('当前账号没有素材管理权限');
    expect(screen.queryByText('上传新素材')).toBeNull();
  });
});
