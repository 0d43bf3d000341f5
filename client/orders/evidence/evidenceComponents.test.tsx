import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readBlobBytes } from '@/core/api/blobBytes';
import { MemoryHostHub, type MemoryHost } from '@/core/host/memoryHost';
import { setHost } from '@/core/host';
import { sessionStore } from '@/core/session';
import { clearMessages, getMessages } from '@/core/ui';
import type { BusinessFile } from '../model/types';
import { FileAccessCache, type AccessGrant } from './accessAddress';
import { BusinessFileEvidenceList } from './BusinessFileEvidenceList';
import { CommunicationMediaPreviewDialog } from './CommunicationMediaPreviewDialog';
import { previewFromBusinessFile } from './mediaText';

vi.mock('@/core/dictionaries', () => ({
  DictionaryBadge: ({ value }: { value: string }) => <span>{value}</span>,
}));

const image: BusinessFile = {
  documentId: 'img-1',
  fileNo: 'BF00000001',
  mediaType: 'IMAGE',
  mimeType: 'image/png',
  sizeBytes: '2048',
  width: 480,
  height: 300,
};
const clip: BusinessFile = {
  documentId: 'vid-1',
  fileNo: 'BF00000002',
  mediaType: 'VIDEO',
  mimeType: 'video/webm',
  sizeBytes: 13670,
};

const document_: BusinessFile = {
  documentId: 'doc-1',
  fileNo: 'BF00000003',
  mediaType: 'DOCUMENT',
  mimeType: 'application/pdf',
  sizeBytes: 900,
};

/** A grant the test answers when it likes. */
function deferredGrants() {
  const answers: Array<(grant: AccessGrant) => void> = [];
  const fetchGrant = vi.fn(
    (_id: string) => new Promise<AccessGrant>((resolve) => answers.push(resolve)),
  );
  return { cache: new FileAccessCache(fetchGrant, () => 1_000_000), fetchGrant, answers };
}

/** A fake host whose link opener and HTTP facility the test can watch. */
function installFakeHost(reply: { status: number; body: Uint8Array }) {
  const hub = new MemoryHostHub();
  hub.httpHandler = vi.fn(async () => ({
    status: reply.status,
    statusText: '',
    headers: [['content-type', 'image/png']] as [string, string][],
    body: reply.body,
  }));
  const host: MemoryHost = hub.window('main');
  const openUrl = vi.spyOn(host, 'openUrl');
  setHost(host);
  return { hub, openUrl };
}

/** Downloads handed to the web view: the saved name and bytes of each. */
function watchDownloads() {
  const saved: { name: string; blob: Blob }[] = [];
  const blobs = new Map<string, Blob>();
  URL.createObjectURL = (blob: Blob) => {
    const url = `blob:test/${blobs.size}`;
    blobs.set(url, blob as Blob);
    return url;
  };
  URL.revokeObjectURL = () => undefined;
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    saved.push({ name: this.download, blob: blobs.get(this.href)! });
  });
  return saved;
}

function cacheWith(grant: (id: string) => AccessGrant) {
  const fetchGrant = vi.fn(async (id: string) => grant(id));
  return { cache: new FileAccessCache(fetchGrant, () => 1_000_000), fetchGrant };
}

describe('business file evidence list', () => {
  beforeEach(() => {
    sessionStore.establish('token', { id: 7 });
  });
  afterEach(() => sessionStore.clear());

  it('shows only metadata and the permission line without access', () => {
    const { cache, fetchGrant } = cacheWith(() => ({
      url: 'https://f.test/a',
      expiresInSeconds: 300,
    }));
    render(<BusinessFileEvidenceList files={[image, clip]} canAccess={false} cache={cache} />);
    expect(screen.getByText('仅展示文件元数据')).toBeInTheDocument();
    expect(screen.getByText('当前账号没有查看业务文件的权限')).toBeInTheDocument();
    expect(screen.getByText('image/png · 2048 B')).toBeInTheDocument();
    expect(screen.queryByText('正在加载图片')).toBeNull();
    for (const button of screen.getAllByRole('button', { name: /^查看交付凭证/ })) {
      expect(button).toBeDisabled();
    }
    expect(fetchGrant).not.toHaveBeenCalled();
  });

  it('shows the empty message without files', () => {
    const { cache } = cacheWith(() => ({ url: 'https://f.test/a', expiresInSeconds: 300 }));
    render(
      <BusinessFileEvidenceList
        files={[]}
        canAccess
        cache={cache}
        emptyMessage="本次完工申请没有提交凭证"
      />,
    );
    expect(screen.getByText('本次完工申请没有提交凭证')).toBeInTheDocument();
  });

  it('loads one address for two thumbnails of the same file and opens the preview panel', async () => {
    const { cache, fetchGrant } = cacheWith((id) => ({
      url: `https://f.test/${id}`,
      expiresInSeconds: 300,
    }));
    const user = userEvent.setup({ delay: null });
    render(
      <>
        <BusinessFileEvidenceList files={[image]} title="完工凭证" canAccess cache={cache} />
        <BusinessFileEvidenceList files={[image]} title="履约进度附件" canAccess cache={cache} />
      </>,
    );
    await screen.findAllByText('图片已就绪');
    expect(fetchGrant).toHaveBeenCalledTimes(1);
    expect(screen.getAllByText('480 × 300 · 点击缩略图查看原图')).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: '查看完工凭证 BF00000001原图' }));
    expect(screen.getByText('正在查看：BF00000001')).toBeInTheDocument();
    expect(screen.getByText('地址约 300 秒后失效')).toBeInTheDocument();
    const preview = screen.getByAltText('BF00000001');
    expect(preview).toHaveAttribute('referrerpolicy', 'no-referrer');
  });

  it('evicts the address of an image that fails to load, and a retry fetches again', async () => {
    const { cache, fetchGrant } = cacheWith((id) => ({
      url: `https://f.test/${id}`,
      expiresInSeconds: 300,
    }));
    const user = userEvent.setup({ delay: null });
    const { container } = render(
      <BusinessFileEvidenceList files={[image]} canAccess cache={cache} />,
    );
    await screen.findByText('图片已就绪');
    fireEvent.error(container.querySelector('img')!);
    expect(screen.getByText('图片加载失败')).toBeInTheDocument();
    expect(cache.peek('img-1', '7')).toBeNull();
    await user.click(screen.getByRole('button', { name: '重试' }));
    await screen.findByText('图片已就绪');
    expect(fetchGrant).toHaveBeenCalledTimes(2);
  });

  it('shows a refused address as a failed thumbnail', async () => {
    const { cache } = cacheWith(() => ({ url: 'ftp://f.test/a', expiresInSeconds: 300 }));
    render(<BusinessFileEvidenceList files={[image]} canAccess cache={cache} />);
    expect(await screen.findByText('缩略图加载失败')).toHaveAttribute(
      'title',
      '文件访问地址不安全',
    );
  });

  it('opens the panel when the caller re-renders with an equal list while the address loads', async () => {
    const { cache, answers } = deferredGrants();
    const user = userEvent.setup({ delay: null });
    const { container, rerender } = render(
      <BusinessFileEvidenceList files={[clip]} canAccess cache={cache} />,
    );
    await user.click(screen.getByRole('button', { name: '查看交付凭证 BF00000002' }));
    rerender(<BusinessFileEvidenceList files={[{ ...clip }]} canAccess cache={cache} />);
    await act(async () => answers.shift()!({ url: 'https://f.test/v', expiresInSeconds: 60 }));
    expect(container.querySelector('video')).toHaveAttribute('src', 'https://f.test/v');
  });

  it("never shows one admin's thumbnail address to the next admin", async () => {
    const { cache, fetchGrant, answers } = deferredGrants();
    const { container } = render(
      <BusinessFileEvidenceList files={[image]} canAccess cache={cache} />,
    );
    await act(async () =>
      answers.shift()!({ url: 'https://f.test/admin-7', expiresInSeconds: 300 }),
    );
    expect(container.querySelector('img')).toHaveAttribute('src', 'https://f.test/admin-7');
    act(() => sessionStore.establish('token-8', { id: 8 }));
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByText('正在加载图片')).toBeInTheDocument();
    await waitFor(() => expect(fetchGrant).toHaveBeenCalledTimes(2));
    await act(async () =>
      answers.shift()!({ url: 'https://f.test/admin-8', expiresInSeconds: 300 }),
    );
    expect(container.querySelector('img')).toHaveAttribute('src', 'https://f.test/admin-8');
  });

  it('opens a file the panel cannot show in the system browser', async () => {
    const { openUrl } = installFakeHost({ status: 200, body: new Uint8Array() });
    const { cache } = cacheWith(() => ({ url: 'https://f.test/doc', expiresInSeconds: 60 }));
    const user = userEvent.setup({ delay: null });
    render(<BusinessFileEvidenceList files={[document_]} canAccess cache={cache} />);
    await user.click(screen.getByRole('button', { name: '查看交付凭证 BF00000003' }));
    expect(await screen.findByText('该凭证需要在独立窗口中查看。')).toBeInTheDocument();
    await user.click(screen.getByRole('link', { name: '打开文件' }));
    expect(openUrl).toHaveBeenCalledWith('https://f.test/doc');
    setHost(null);
  });

  it('opens other files with a fresh address each time', async () => {
    const { cache, fetchGrant } = cacheWith((id) => ({
      url: `https://f.test/${id}`,
      expiresInSeconds: 300,
    }));
    const user = userEvent.setup({ delay: null });
    const { container } = render(
      <BusinessFileEvidenceList files={[clip]} canAccess cache={cache} />,
    );
    const open = screen.getByRole('button', { name: '查看交付凭证 BF00000002' });
    await user.click(open);
    await waitFor(() => expect(container.querySelector('video')).not.toBeNull());
    await user.click(open);
    await waitFor(() => expect(fetchGrant).toHaveBeenCalledTimes(2));
  });
});

describe('media preview dialog', () => {
  const renderImagePreview = (url: string) =>
    render(
      <CommunicationMediaPreviewDialog
        attachment={previewFromBusinessFile(image, url)}
        onClose={() => undefined}
      />,
    );
  const pause = vi.fn();
  beforeEach(() => {
    vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(pause);
    vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    setHost(null);
    clearMessages();
  });

  it('opens the original in the system browser and saves it under the file name', async () => {
    const { hub, openUrl } = installFakeHost({ status: 200, body: new Uint8Array([1, 2, 3]) });
    const saved = watchDownloads();
    const windowOpen = vi.spyOn(window, 'open');
    const user = userEvent.setup({ delay: null });
    renderImagePreview('https://f.test/a.png');
    await user.click(screen.getByRole('button', { name: '在新窗口打开原图' }));
    expect(openUrl).toHaveBeenCalledWith('https://f.test/a.png');
    expect(windowOpen).not.toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: '下载原文件' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(hub.httpHandler).toHaveBeenCalledWith(
      expect.objectContaining({ method: 'GET', url: 'https://f.test/a.png' }),
    );
    expect(saved[0]!.name).toBe('BF00000001');
    expect(await readBlobBytes(saved[0]!.blob)).toEqual(new Uint8Array([1, 2, 3]));
  });

  it('saves nothing when the file cannot be read', async () => {
    installFakeHost({ status: 404, body: new Uint8Array() });
    const saved = watchDownloads();
    const user = userEvent.setup({ delay: null });
    renderImagePreview('https://f.test/gone.png');
    await user.click(screen.getByRole('button', { name: '下载原文件' }));
    await waitFor(() =>
      expect(getMessages()).toEqual([
        expect.objectContaining({ type: 'error', text: '媒体加载失败，请稍后重试' }),
      ]),
    );
    expect(saved).toHaveLength(0);
  });

  it('zooms by buttons and wheel within 25-400 %, rotates and resets', async () => {
    const user = userEvent.setup({ delay: null });
    renderImagePreview('https://f.test/a');
    const img = screen.getByAltText('BF00000001');
    await user.click(screen.getByRole('button', { name: '放大图片' }));
    expect(screen.getByRole('button', { name: '重置比例' })).toHaveTextContent('125%');
    fireEvent.wheel(img, { deltaY: -100 });
    expect(img).toHaveAttribute('data-zoom', '150');
    for (let i = 0; i < 10; i += 1) fireEvent.wheel(img, { deltaY: 100 });
    expect(img).toHaveAttribute('data-zoom', '25');
    expect(screen.getByRole('button', { name: '缩小图片' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: '逆时针旋转' }));
    expect(img).toHaveAttribute('data-rotation', '270');
    await user.click(screen.getByRole('button', { name: '复位' }));
    expect(img).toHaveAttribute('data-zoom', '100');
    expect(img).toHaveAttribute('data-rotation', '0');
    await user.click(screen.getByRole('button', { name: '顺时针旋转' }));
    fireEvent.doubleClick(img);
    expect(img).toHaveAttribute('data-rotation', '0');
    expect(screen.getByText('图片文件 · 480 × 300 · 2.0 KB')).toBeInTheDocument();
  });

  it('replaces a media that fails to load with the failure text', () => {
    renderImagePreview('https://f.test/a');
    fireEvent.error(screen.getByAltText('BF00000001'));
    expect(screen.getByText('媒体加载失败，请稍后重试')).toBeInTheDocument();
  });

  it('stops and releases the video when closed', async () => {
    const onClose = vi.fn();
    const user = userEvent.setup({ delay: null });
    const { container, rerender } = render(
      <CommunicationMediaPreviewDialog
        attachment={previewFromBusinessFile(clip, 'https://f.test/v')}
        onClose={onClose}
      />,
    );
    const videoElement = document.querySelector('video')!;
    expect(videoElement).toHaveAttribute('src', 'https://f.test/v');
    await user.click(screen.getByRole('button', { name: '关闭预览' }));
    expect(onClose).toHaveBeenCalled();
    expect(pause).toHaveBeenCalled();
    expect(videoElement).not.toHaveAttribute('src');
    act(() => rerender(<CommunicationMediaPreviewDialog attachment={null} onClose={onClose} />));
    expect(container.querySelector('video')).toBeNull();
  });
});
