import { useEffect, useState } from 'react';
import { label, useDictionary } from '@/core/dictionaries';
import { DialogFrame } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { fetchAccessUrl, type AccessGrant, type MaterialAsset } from './api';

type Shown =
  | { state: 'loading' }
  | { state: 'failed'; text: string }
  | { state: 'ready'; grant: AccessGrant; pub: boolean; body: Body };

type Body =
  { kind: 'src'; url: string } | { kind: 'blob'; url: string } | { kind: 'text'; text: string };

// The host lets a frame show only its own pages, blob: and data: addresses, so a PDF is fetched
// into a blob: address; text is read and shown as text. Pictures and media load directly.
async function bodyFor(asset: MaterialAsset, url: string, signal: AbortSignal): Promise<Body> {
  if (asset.kind === 'PDF' || asset.kind === 'TEXT') {
    const reply = await fetch(url, { signal, credentials: 'omit' });
    if (!reply.ok) throw new Error('素材读取失败');
    if (asset.kind === 'TEXT') return { kind: 'text', text: await reply.text() };
    const bytes = await reply.blob();
    return {
      kind: 'blob',
      url: URL.createObjectURL(new Blob([bytes], { type: 'application/pdf' })),
    };
  }
  return { kind: 'src', url };
}

/**
 * The preview of one asset: its public address, or a signed address read afresh at each
 * opening and forgotten when the dialog closes.
 */
export function MaterialPreviewDialog({
  asset,
  onClose,
}: {
  asset: MaterialAsset;
  onClose: () => void;
}) {
  const variants = useDictionary('MATERIAL_ACCESS_VARIANT');
  const [shown, setShown] = useState<Shown>({ state: 'loading' });

  useEffect(() => {
    const controller = new AbortController();
    let blobUrl: string | null = null;
    const pub = asset.isPublic && Boolean(asset.publicUrl);
    const grantOf = pub
      ? Promise.resolve<AccessGrant>({ url: asset.publicUrl as string, variant: 'original' })
      : fetchAccessUrl(asset.documentId, controller.signal);
    grantOf
      .then(async (grant) => {
        const body = await bodyFor(asset, grant.url, controller.signal);
        if (body.kind === 'blob') blobUrl = body.url;
        if (!controller.signal.aborted) setShown({ state: 'ready', grant, pub, body });
      })
      .catch((error: unknown) => {
        if (controller.signal.aborted) return;
        const text =
          error instanceof Error && error.message ? error.message : '无法获取素材临时签名访问地址';
        setShown({ state: 'failed', text });
      });
    return () => {
      controller.abort();
      if (blobUrl) URL.revokeObjectURL(blobUrl);
    };
  }, [asset]);

  return (
    <DialogFrame open onClose={onClose} title={asset.title} size="lg" closeLabel="关闭">
      {shown.state === 'loading' ? (
        <p className={`py-10 text-center text-sm ${mutedText}`}>正在签发临时访问地址…</p>
      ) : shown.state === 'failed' ? (
        <p role="alert" className="py-10 text-center text-sm text-red-600">
          {shown.text}
        </p>
      ) : (
        <div className="flex flex-col gap-3">
          <p className={`text-xs ${mutedText}`}>
            <span className="mr-2 rounded bg-slate-100 px-1.5 py-0.5 dark:bg-slate-800">
              {label(variants, shown.grant.variant ?? 'original')}
            </span>
            {shown.pub
              ? '正在通过无需登录或鉴权的稳定公开地址预览。'
              : `临时授权签名已签发，有效期 ${shown.grant.expiresInSeconds ?? 0} 秒。关闭弹窗后不会缓存原始私有地址。`}
          </p>
          <div className="flex max-h-[60vh] min-h-48 items-center justify-center overflow-auto rounded bg-slate-50 dark:bg-slate-900">
            {asset.kind === 'IMAGE' && shown.body.kind === 'src' ? (
              <img src={shown.body.url} alt={asset.title} className="max-h-[60vh] object-contain" />
            ) : asset.kind === 'VIDEO' && shown.body.kind === 'src' ? (
              <video
                src={shown.body.url}
                controls
                aria-label={asset.title}
                className="max-h-[60vh]"
              />
            ) : asset.kind === 'AUDIO' && shown.body.kind === 'src' ? (
              <audio src={shown.body.url} controls aria-label={asset.title} />
            ) : shown.body.kind === 'blob' ? (
              <iframe title={asset.title} src={shown.body.url} className="h-[60vh] w-full" />
            ) : shown.body.kind === 'text' ? (
              <pre
                aria-label={asset.title}
                className="h-full w-full whitespace-pre-wrap break-words p-3 text-left text-sm"
              >
                {shown.body.text}
              </pre>
            ) : (
              <p className={`text-sm ${mutedText}`}>该类型暂不支持在线预览</p>
            )}
          </div>
        </div>
      )}
    </DialogFrame>
  );
}
