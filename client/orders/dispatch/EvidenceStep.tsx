// "代报进度凭证": choose 2-9 images and videos, upload them all, then fill in the progress.
import { useId, useState } from 'react';
import { X } from 'lucide-react';
import { CommandDialog } from '@/core/command';
import { has, usePermissions } from '@/core/session';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import type { UploadedProgressFile } from '../model/types';
import { uploadProgressMedia } from './api';
import { EVIDENCE_ACCEPT, evidenceProblem, fileIdentity, megabytes } from './model/evidence';

export function EvidenceStep({
  orderId,
  orderNo,
  onClose,
  onUploaded,
}: {
  orderId: string;
  orderNo?: string;
  onClose: () => void;
  onUploaded: (files: UploadedProgressFile[]) => void;
}) {
  const id = useId();
  const permissions = usePermissions();
  const [chosen, setChosen] = useState<File[]>([]);
  const [uploading, setUploading] = useState(false);
  const problem = evidenceProblem(chosen, has(permissions, 'progress.report-on-behalf'));

  const upload = async () => {
    if (problem) return;
    setUploading(true);
    try {
      // All or nothing: one failure keeps none of them.
      const uploaded = await Promise.all(chosen.map((file) => uploadProgressMedia(orderId, file)));
      message.success(`已上传 ${uploaded.length} 个进度凭证`);
      onUploaded(uploaded);
    } catch (error) {
      const text = error instanceof Error && error.message.trim() ? error.message : '';
      message.error(text || '进度凭证上传失败');
    } finally {
      setUploading(false);
    }
  };

  return (
    <CommandDialog
      open
      onClose={onClose}
      title="代报进度凭证"
      description={orderNo ? `${orderNo} · 代报进度凭证` : '读取订单上下文'}
      size="lg"
      running={uploading}
      confirm={{
        label: '上传并填写进度',
        disabled: problem !== null,
        onConfirm: () => void upload(),
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <p className={mutedText}>
          选择 2～9 个文件，且至少包含一张 JPEG/PNG/WebP 图片和一段 MP4/MOV
          视频。上传成功后再填写订单进度。
        </p>
        <input
          id={`${id}-files`}
          type="file"
          multiple
          accept={EVIDENCE_ACCEPT.join(',')}
          aria-label="选择代报进度凭证"
          disabled={uploading}
          onChange={(event) => {
            const picked = Array.from(event.target.files ?? []);
            setChosen((current) => [...current, ...picked]);
            event.target.value = '';
          }}
        />
        {chosen.length ? (
          <ul className="flex flex-col gap-1">
            {chosen.map((file, index) => (
              <li
                key={`${fileIdentity(file)}-${index}`}
                className="flex items-center gap-2 text-xs"
              >
                <span className="min-w-0 flex-1 truncate">{file.name}</span>
                <span className={mutedText}>{megabytes(file.size)}</span>
                <button
                  type="button"
                  aria-label={`移除 ${file.name}`}
                  disabled={uploading}
                  className="rounded p-0.5 text-slate-500 hover:text-rose-600"
                  onClick={() => setChosen((current) => current.filter((_, i) => i !== index))}
                >
                  <X className="h-3.5 w-3.5" aria-hidden />
                </button>
              </li>
            ))}
          </ul>
        ) : null}
        {problem ? (
          <p role="alert" className="text-xs text-rose-600">
            {problem}
          </p>
        ) : null}
      </div>
    </CommandDialog>
  );
}
