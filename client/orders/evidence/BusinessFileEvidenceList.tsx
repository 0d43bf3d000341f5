import { useCallback, useEffect, useRef, useState } from 'react';
import { Eye, FileText, Loader2, ShieldAlert } from 'lucide-react';
import { DictionaryBadge } from '@/core/dictionaries';
import { useSession } from '@/core/session';
import { Button, message } from '@/core/ui';
import { fileAccessCache } from '../api';
import type { BusinessFile } from '../model/types';
import type { CachedAccess, FileAccessCache } from './accessAddress';
import { fileActionFailure, openFileAddress } from './fileAddressActions';

export interface BusinessFileEvidenceListProps {
  files: readonly BusinessFile[];
  title?: string;
  emptyMessage?: string;
  /** Whether files may be opened (the calling screen decides by permission). */
  canAccess: boolean;
  permissionMessage?: string;
  /** The access-address cache; the window's shared one unless a test gives another. */
  cache?: FileAccessCache;
}

interface Opened {
  file: BusinessFile;
  access: CachedAccess;
  scope: string | null;
}

/** The same files by identity; a caller may hand over an equal list as a new array. */
const sameFiles = (a: readonly BusinessFile[], b: readonly BusinessFile[]) =>
  a.length === b.length && a.every((file, index) => file.documentId === b[index]?.documentId);

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

/** Files of an order with inline image thumbnails and a preview panel below the list. */
export function BusinessFileEvidenceList({
  files,
  title = '交付凭证',
  emptyMessage = '没有可核验的交付凭证',
  canAccess,
  permissionMessage = '当前账号没有查看业务文件的权限',
  cache = fileAccessCache,
}: BusinessFileEvidenceListProps) {
  const session = useSession();
  const scope =
    session?.user?.id !== undefined && session?.user?.id !== null ? String(session.user.id) : null;
  const [opened, setOpened] = useState<Opened | null>(null);
  const [openingId, setOpeningId] = useState<string | null>(null);
  const latest = useRef({ scope, files });
  useEffect(() => {
    latest.current = { scope, files };
  }, [scope, files]);

  // The panel closes when its file leaves the list or another admin signs in.
  const shown =
    opened && opened.scope === scope && files.some((f) => f.documentId === opened.file.documentId)
      ? opened
      : null;

  const openFresh = async (file: BusinessFile) => {
    const startedScope = scope;
    const startedFiles = files;
    setOpeningId(file.documentId);
    try {
      const access = await cache.fetch(file.documentId);
      if (latest.current.scope === startedScope && sameFiles(latest.current.files, startedFiles)) {
        setOpened({ file, access, scope: startedScope });
      }
    } catch (error) {
      message.error(errorText(error, '无法获取文件访问地址'));
    } finally {
      setOpeningId(null);
    }
  };

  const openWith = useCallback(
    (file: BusinessFile, access: CachedAccess) => setOpened({ file, access, scope }),
    [scope],
  );

  return (
    <section className="flex flex-col gap-2" aria-label={title}>
      <div className="flex items-center justify-between gap-2 text-xs">
        <span className="font-medium text-slate-700 dark:text-slate-200">{title}</span>
        <span className="text-slate-500">
          {canAccess ? '图片自动预览；访问行为会写入审计日志' : '仅展示文件元数据'}
        </span>
      </div>
      {files.length === 0 ? (
        <p className="text-sm text-slate-500">{emptyMessage}</p>
      ) : (
        <>
          {!canAccess ? (
            <p className="flex items-center gap-1 text-xs text-amber-600" role="note">
              <ShieldAlert className="h-3.5 w-3.5" aria-hidden />
              {permissionMessage}
            </p>
          ) : null}
          <ul className="flex flex-col gap-2">
            {files.map((file) => (
              <li
                key={file.documentId}
                className="flex flex-wrap items-start gap-3 rounded border border-slate-200 p-2 dark:border-slate-700"
              >
                <div className="min-w-0 flex-1">
                  <div className="font-mono text-xs text-slate-700 dark:text-slate-200">
                    {file.fileNo}
                  </div>
                  <div className="text-xs text-slate-500">
                    {file.mimeType ?? '—'} · {String(file.sizeBytes ?? 0)} B
                  </div>
                  <DictionaryBadge code="BUSINESS_FILE_MEDIA_TYPE" value={file.mediaType} />
                </div>
                {file.mediaType === 'IMAGE' && canAccess ? (
                  <ThumbnailCard
                    // Another admin starts from their own addresses, never from the shown one.
                    key={scope ?? ''}
                    file={file}
                    title={title}
                    scope={scope}
                    cache={cache}
                    onOpen={openWith}
                  />
                ) : (
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label={`查看${title} ${file.fileNo}`}
                    title={`查看${title} ${file.fileNo}`}
                    disabled={!canAccess || (openingId !== null && openingId !== file.documentId)}
                    onClick={() => void openFresh(file)}
                  >
                    {openingId === file.documentId ? (
                      <Loader2 className="h-4 w-4 animate-spin" aria-hidden />
                    ) : (
                      <FileText className="h-4 w-4" aria-hidden />
                    )}
                  </Button>
                )}
              </li>
            ))}
          </ul>
        </>
      )}
      {shown ? <PreviewPanel opened={shown} /> : null}
    </section>
  );
}

type ThumbState =
  | { status: 'loading' }
  | { status: 'ready'; access: CachedAccess }
  | { status: 'error'; error: string };

function ThumbnailCard({
  file,
  title,
  scope,
  cache,
  onOpen,
}: {
  file: BusinessFile;
  title: string;
  scope: string | null;
  cache: FileAccessCache;
  onOpen: (file: BusinessFile, access: CachedAccess) => void;
}) {
  const [state, setState] = useState<ThumbState>(() => {
    const cached = cache.peek(file.documentId, scope);
    return cached ? { status: 'ready', access: cached } : { status: 'loading' };
  });
  const generation = useRef(0);

  const settle = useCallback((mine: number, pending: Promise<CachedAccess>) => {
    pending.then(
      (access) => {
        if (generation.current === mine) setState({ status: 'ready', access });
      },
      (error: unknown) => {
        if (generation.current === mine) {
          setState({ status: 'error', error: errorText(error, '无法获取文件访问地址') });
        }
      },
    );
  }, []);

  useEffect(() => {
    if (cache.peek(file.documentId, scope)) return undefined;
    const mine = ++generation.current;
    settle(mine, cache.lookup(file.documentId, { scope }));
    return () => {
      generation.current += 1;
    };
  }, [cache, file.documentId, scope, settle]);

  const retry = () => {
    const mine = ++generation.current;
    setState({ status: 'loading' });
    settle(mine, cache.lookup(file.documentId, { scope, forceRefresh: true }));
  };

  const open = async () => {
    const valid = cache.peek(file.documentId, scope);
    if (valid) {
      onOpen(file, valid);
      return;
    }
    try {
      onOpen(file, await cache.lookup(file.documentId, { scope }));
    } catch (error) {
      message.error(errorText(error, '无法获取文件访问地址'));
    }
  };

  const size = file.width && file.height ? `${file.width} × ${file.height} · ` : '';
  return (
    <div className="flex w-48 flex-col gap-1 text-xs">
      <div className="flex h-28 items-center justify-center overflow-hidden rounded bg-slate-100 dark:bg-slate-800">
        {state.status === 'ready' ? (
          <button
            type="button"
            aria-label={`查看${title} ${file.fileNo}原图`}
            className="h-full w-full"
            onClick={() => void open()}
          >
            <img
              src={state.access.url}
              alt=""
              referrerPolicy="no-referrer"
              className="h-full w-full object-cover"
              onError={() => {
                cache.evict(file.documentId, scope, state.access.url);
                setState({ status: 'error', error: '图片内容加载失败' });
              }}
            />
          </button>
        ) : state.status === 'loading' ? (
          <Loader2 className="h-5 w-5 animate-spin text-slate-400" aria-hidden />
        ) : (
          <span className="text-slate-500" title={state.error}>
            缩略图加载失败
          </span>
        )}
      </div>
      <div className="flex items-center justify-between gap-1">
        <span
          className={state.status === 'error' ? 'text-rose-600' : 'text-slate-500'}
          title={state.status === 'error' ? state.error : undefined}
        >
          {state.status === 'ready'
            ? '图片已就绪'
            : state.status === 'loading'
              ? '正在加载图片'
              : '图片加载失败'}
        </span>
        <span className="flex gap-1">
          {state.status === 'error' ? (
            <Button variant="ghost" size="sm" onClick={retry}>
              重试
            </Button>
          ) : null}
          <Button
            variant="ghost"
            size="sm"
            disabled={state.status === 'loading'}
            onClick={() => void open()}
          >
            <Eye className="h-3.5 w-3.5" aria-hidden />
            查看
          </Button>
        </span>
      </div>
      <span className="text-slate-400">{size}点击缩略图查看原图</span>
    </div>
  );
}

function PreviewPanel({ opened }: { opened: Opened }) {
  const { file, access } = opened;
  return (
    <div
      className="flex flex-col gap-2 rounded border border-slate-200 p-3 dark:border-slate-700"
      aria-label="文件预览"
    >
      <div className="flex flex-wrap items-center justify-between gap-2 text-xs text-slate-500">
        <span>正在查看：{file.fileNo}</span>
        <span>地址约 {access.expiresInSeconds} 秒后失效</span>
      </div>
      {file.mediaType === 'IMAGE' ? (
        <img
          src={access.url}
          alt={file.fileNo}
          referrerPolicy="no-referrer"
          className="max-h-[480px] object-contain"
        />
      ) : file.mediaType === 'VIDEO' ? (
        <video src={access.url} controls className="max-h-[480px]" />
      ) : file.mediaType === 'AUDIO' ? (
        <audio src={access.url} controls />
      ) : (
        <p className="text-sm text-slate-600">
          该凭证需要在独立窗口中查看。
          <a
            href={access.url}
            rel="noopener noreferrer"
            referrerPolicy="no-referrer"
            className="ml-1 text-blue-600 underline"
            onClick={(event) => {
              event.preventDefault();
              openFileAddress(access.url).catch((error: unknown) =>
                message.error(fileActionFailure(error)),
              );
            }}
          >
            打开文件
          </a>
        </p>
      )}
    </div>
  );
}
