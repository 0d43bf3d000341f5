import { useEffect, useState } from 'react';
import { FileImage, FileVideo, Loader2, Play } from 'lucide-react';
import { useSession } from '@/core/session';
import { message } from '@/core/ui';
import { fileAccessCache } from '../api';
import type { BusinessFile } from '../model/types';
import type { CachedAccess, FileAccessCache } from './accessAddress';
import { CommunicationMediaPreviewDialog } from './CommunicationMediaPreviewDialog';
import { previewFromBusinessFile, type PreviewAttachment } from './mediaText';

/** A video by media type or by MIME type. */
export function isVideoFile(file: Pick<BusinessFile, 'mediaType' | 'mimeType'>): boolean {
  return file.mediaType === 'VIDEO' || (file.mimeType ?? '').toLowerCase().startsWith('video/');
}

export interface EvidenceTilesProps {
  files: readonly BusinessFile[];
  /** The operator may open files; without it nothing is fetched and a click says why. */
  canAccess: boolean;
  permissionText: string;
  /** Shown when a forced look-up fails without a message of its own. */
  failureText: string;
  /** Square tiles of this size (Tailwind classes). */
  sizeClass?: string;
  cache?: FileAccessCache;
}

type TileState =
  | { status: 'idle' }
  | { status: 'loading' }
  | { status: 'ready'; access: CachedAccess }
  | { status: 'failed' };

/**
 * Evidence as square tiles: each loads its address through the shared access cache, shows the
 * picture or a muted video frame, and opens the media preview when clicked.
 */
export function EvidenceTiles({
  files,
  canAccess,
  permissionText,
  failureText,
  sizeClass = 'h-24 w-24',
  cache = fileAccessCache,
}: EvidenceTilesProps) {
  const session = useSession();
  const scope = session?.user?.id != null ? String(session.user.id) : null;
  const [preview, setPreview] = useState<PreviewAttachment | null>(null);
  return (
    <>
      <ul className="flex flex-wrap gap-2">
        {files.map((file) => (
          <li key={`${scope ?? ''}/${file.documentId}`}>
            <EvidenceTile
              file={file}
              canAccess={canAccess}
              permissionText={permissionText}
              failureText={failureText}
              sizeClass={sizeClass}
              cache={cache}
              scope={scope}
              onOpen={setPreview}
            />
          </li>
        ))}
      </ul>
      <CommunicationMediaPreviewDialog attachment={preview} onClose={() => setPreview(null)} />
    </>
  );
}

function EvidenceTile({
  file,
  canAccess,
  permissionText,
  failureText,
  sizeClass,
  cache,
  scope,
  onOpen,
}: Required<Omit<EvidenceTilesProps, 'files'>> & {
  file: BusinessFile;
  scope: string | null;
  onOpen: (attachment: PreviewAttachment) => void;
}) {
  const video = isVideoFile(file);
  const kind = video ? '视频' : '图片';
  const [state, setState] = useState<TileState>(() => {
    if (!canAccess) return { status: 'idle' };
    const cached = cache.peek(file.documentId, scope);
    return cached ? { status: 'ready', access: cached } : { status: 'loading' };
  });

  useEffect(() => {
    if (!canAccess || cache.peek(file.documentId, scope)) return undefined;
    let current = true;
    cache.lookup(file.documentId, { scope }).then(
      (access) => current && setState({ status: 'ready', access }),
      () => current && setState({ status: 'failed' }),
    );
    return () => {
      current = false;
    };
  }, [cache, canAccess, file.documentId, scope]);

  const open = (access: CachedAccess) =>
    onOpen(previewFromBusinessFile({ ...file, mediaType: video ? 'VIDEO' : 'IMAGE' }, access.url));

  const click = async () => {
    if (!canAccess) {
      message.error(permissionText);
      return;
    }
    if (state.status === 'ready') {
      open(state.access);
      return;
    }
    setState({ status: 'loading' });
    try {
      const access = await cache.lookup(file.documentId, { scope, forceRefresh: true });
      setState({ status: 'ready', access });
      open(access);
    } catch (error) {
      setState({ status: 'failed' });
      message.error(error instanceof Error && error.message ? error.message : failureText);
    }
  };

  const Icon = video ? FileVideo : FileImage;
  return (
    <button
      type="button"
      aria-label={`${kind} ${file.fileNo}`}
      data-evidence-kind={video ? 'VIDEO' : 'IMAGE'}
      className={`relative flex ${sizeClass} items-center justify-center overflow-hidden rounded border border-slate-200 bg-slate-100 dark:border-slate-700 dark:bg-slate-800`}
      onClick={() => void click()}
    >
      {state.status === 'loading' ? (
        <Loader2 className="h-5 w-5 animate-spin text-slate-400" aria-hidden />
      ) : state.status === 'ready' ? (
        video ? (
          <>
            <video
              src={state.access.url}
              muted
              preload="metadata"
              className="h-full w-full object-cover"
              onError={() => {
                cache.evict(file.documentId, scope, state.access.url);
                setState({ status: 'failed' });
              }}
            />
            <Play
              className="absolute h-6 w-6 rounded-full bg-black/50 p-1 text-white"
              aria-hidden
            />
          </>
        ) : (
          <img
            src={state.access.url}
            alt=""
            referrerPolicy="no-referrer"
            className="h-full w-full object-cover"
            onError={() => {
              cache.evict(file.documentId, scope, state.access.url);
              setState({ status: 'failed' });
            }}
          />
        )
      ) : (
        <Icon className="h-6 w-6 text-slate-400" aria-hidden />
      )}
      <span className="absolute bottom-0 left-0 rounded-tr bg-black/55 px-1 text-[10px] text-white">
        {kind}
      </span>
    </button>
  );
}
