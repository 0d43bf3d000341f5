import { useEffect, useRef, useState, type WheelEvent } from 'react';
import {
  Download,
  ExternalLink,
  RotateCcw,
  RotateCw,
  Undo2,
  X,
  ZoomIn,
  ZoomOut,
} from 'lucide-react';
import { Button, DialogFrame, message } from '@/core/ui';
import { downloadFileAddress, fileActionFailure, openFileAddress } from './fileAddressActions';
import {
  previewBadge,
  previewSubline,
  previewTitle,
  stepRotation,
  stepZoom,
  ZOOM_MAX,
  ZOOM_MIN,
  type PreviewAttachment,
} from './mediaText';

export interface CommunicationMediaPreviewDialogProps {
  attachment: PreviewAttachment | null;
  onClose: () => void;
}

/** Stops a video and lets go of its source so nothing keeps downloading. */
function release(video: HTMLVideoElement | null) {
  if (!video) return;
  video.pause();
  video.removeAttribute('src');
  video.load();
}

/** Full-screen preview of one image or video, with zoom and rotation for images. */
export function CommunicationMediaPreviewDialog({
  attachment,
  onClose,
}: CommunicationMediaPreviewDialogProps) {
  if (!attachment) return null;
  // A new address starts over with zoom, rotation and load state of its own.
  return <MediaPreview key={attachment.url} attachment={attachment} onClose={onClose} />;
}

function MediaPreview({
  attachment,
  onClose,
}: {
  attachment: PreviewAttachment;
  onClose: () => void;
}) {
  const [zoom, setZoom] = useState(100);
  const [rotation, setRotation] = useState(0);
  const [failed, setFailed] = useState(false);
  const [downloading, setDownloading] = useState(false);
  const videoRef = useRef<HTMLVideoElement>(null);

  // Closing or replacing the preview releases the video it played.
  useEffect(() => {
    const video = videoRef.current;
    return () => release(video);
  }, []);

  const title = previewTitle(attachment);
  const isVideo = attachment.mediaType === 'VIDEO';
  const reset = () => {
    setZoom(100);
    setRotation(0);
  };
  const onWheel = (event: WheelEvent) => {
    if (event.deltaY === 0) return;
    setZoom((current) => stepZoom(current, event.deltaY < 0 ? 1 : -1));
  };
  const openElsewhere = () =>
    void openFileAddress(attachment.url).catch((error: unknown) =>
      message.error(fileActionFailure(error)),
    );
  const download = async () => {
    setDownloading(true);
    try {
      await downloadFileAddress(attachment.url, attachment.originalFilename.trim() || title);
    } catch (error) {
      message.error(fileActionFailure(error));
    } finally {
      setDownloading(false);
    }
  };
  const close = () => {
    release(videoRef.current);
    onClose();
  };

  return (
    <DialogFrame
      open
      onClose={close}
      size="full"
      flush
      title={
        <>
          <span className="truncate">{title}</span>
          <span className="rounded bg-slate-100 px-1.5 text-xs font-normal text-slate-600 dark:bg-slate-800 dark:text-slate-300">
            {previewBadge(attachment)}
          </span>
        </>
      }
      description={previewSubline(attachment)}
      headerActions={
        <div className="flex flex-wrap items-center gap-1">
          {!isVideo ? (
            <>
              <Button
                variant="ghost"
                size="icon"
                aria-label="缩小图片"
                title="缩小图片"
                disabled={zoom <= ZOOM_MIN}
                onClick={() => setZoom((z) => stepZoom(z, -1))}
              >
                <ZoomOut className="h-4 w-4" aria-hidden />
              </Button>
              <Button
                variant="ghost"
                size="sm"
                aria-label="重置比例"
                title="重置比例"
                onClick={() => setZoom(100)}
              >
                {zoom}%
              </Button>
              <Button
                variant="ghost"
                size="icon"
                aria-label="放大图片"
                title="放大图片"
                disabled={zoom >= ZOOM_MAX}
                onClick={() => setZoom((z) => stepZoom(z, 1))}
              >
                <ZoomIn className="h-4 w-4" aria-hidden />
              </Button>
              <Button
                variant="ghost"
                size="icon"
                aria-label="逆时针旋转"
                title="逆时针旋转"
                onClick={() => setRotation((r) => stepRotation(r, -1))}
              >
                <RotateCcw className="h-4 w-4" aria-hidden />
              </Button>
              <Button
                variant="ghost"
                size="icon"
                aria-label="顺时针旋转"
                title="顺时针旋转"
                onClick={() => setRotation((r) => stepRotation(r, 1))}
              >
                <RotateCw className="h-4 w-4" aria-hidden />
              </Button>
              <Button variant="ghost" size="sm" onClick={reset}>
                <Undo2 className="h-4 w-4" aria-hidden />
                复位
              </Button>
            </>
          ) : null}
          <Button variant="ghost" size="sm" onClick={openElsewhere}>
            <ExternalLink className="h-4 w-4" aria-hidden />
            在新窗口打开原图
          </Button>
          <Button variant="ghost" size="sm" disabled={downloading} onClick={() => void download()}>
            <Download className="h-4 w-4" aria-hidden />
            下载原文件
          </Button>
          <Button variant="secondary" size="sm" onClick={close}>
            <X className="h-4 w-4" aria-hidden />
            关闭预览
          </Button>
        </div>
      }
    >
      <div
        className="flex flex-1 items-center justify-center overflow-auto bg-slate-950/90 p-4"
        onWheel={isVideo ? undefined : onWheel}
      >
        {failed ? (
          <p role="alert" className="text-sm text-slate-200">
            媒体加载失败，请稍后重试
          </p>
        ) : isVideo ? (
          <video
            ref={videoRef}
            key={attachment.url}
            src={attachment.url}
            controls
            autoPlay
            className="max-h-full max-w-full"
            onError={() => setFailed(true)}
          />
        ) : (
          <img
            key={attachment.url}
            src={attachment.url}
            alt={title}
            referrerPolicy="no-referrer"
            draggable={false}
            onDoubleClick={reset}
            onError={() => setFailed(true)}
            className="max-h-full max-w-full select-none transition-transform"
            style={{ transform: `scale(${zoom / 100}) rotate(${rotation}deg)` }}
            data-zoom={zoom}
            data-rotation={rotation}
          />
        )}
      </div>
    </DialogFrame>
  );
}
