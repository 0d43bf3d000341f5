import { useRef, useState } from 'react';
import { Paperclip, X } from 'lucide-react';
import { Button } from '@/core/ui';
import type { PendingSend } from './sync/engine';
import { attachmentName } from './rules';
import type { ChatAttachment } from './types';

export interface ComposerProps {
  text: string;
  onText: (text: string) => void;
  maxLength: number;
  placeholder: string;
  canSend: boolean;
  pending: PendingSend | null;
  uploading: boolean;
  ready: readonly ChatAttachment[];
  attachmentMax: number;
  onPick: (file: File) => void;
  onRemove: (attachment: ChatAttachment) => void;
  onSend: () => void;
  onRetry: () => void;
  onAbandon: () => void;
}

/** The reply box: text with its counter, attachments, the pending message's banner. */
export function Composer({
  text,
  onText,
  maxLength,
  placeholder,
  canSend,
  pending,
  uploading,
  ready,
  attachmentMax,
  onPick,
  onRemove,
  onSend,
  onRetry,
  onAbandon,
}: ComposerProps) {
  const fileInput = useRef<HTMLInputElement>(null);
  const [composing, setComposing] = useState(false);
  const length = Array.from(text).length;
  const blocked = !canSend || pending !== null;
  const sendable = !blocked && (text.trim().length > 0 || ready.length > 0);
  const attachDisabled = blocked || uploading || ready.length >= attachmentMax;
  return (
    <div className="border-t border-slate-200 p-3 dark:border-slate-700">
      {pending ? (
        <div
          role="status"
          className={`mb-2 flex items-center gap-2 rounded px-3 py-2 text-xs ${
            pending.status === 'FAILED'
              ? 'bg-rose-50 text-rose-700 dark:bg-rose-950 dark:text-rose-300'
              : 'bg-blue-50 text-blue-700 dark:bg-blue-950 dark:text-blue-300'
          }`}
        >
          <span className="flex-1">
            {pending.status === 'FAILED'
              ? `发送失败: ${pending.error || '网络连接异常'}`
              : '消息正在发送中...'}
          </span>
          {pending.status === 'FAILED' ? (
            <>
              <Button size="sm" onClick={onRetry}>
                原请求重试
              </Button>
              <Button size="sm" variant="ghost" onClick={onAbandon}>
                放弃
              </Button>
            </>
          ) : null}
        </div>
      ) : null}
      {ready.length > 0 || uploading ? (
        <ul className="mb-2 flex flex-wrap gap-2" aria-label="待发送附件">
          {ready.map((attachment) => {
            const name = attachmentName(attachment);
            return (
              <li
                key={attachment.documentId}
                className="flex items-center gap-1 rounded bg-slate-100 px-2 py-1 text-xs dark:bg-slate-800"
              >
                <span>{`${name} (已就绪)`}</span>
                <button
                  type="button"
                  aria-label={`删除临时附件 ${name}`}
                  className="rounded p-0.5 hover:bg-slate-200 dark:hover:bg-slate-700"
                  onClick={() => onRemove(attachment)}
                >
                  <X className="h-3 w-3" aria-hidden />
                </button>
              </li>
            );
          })}
          {uploading ? <li className="px-2 py-1 text-xs text-slate-500">上传中...</li> : null}
        </ul>
      ) : null}
      <textarea
        aria-label="回复消息"
        className="h-20 w-full resize-none rounded border border-slate-300 p-2 text-sm disabled:bg-slate-50 dark:border-slate-600 dark:bg-slate-900 dark:disabled:bg-slate-800"
        value={text}
        maxLength={maxLength}
        placeholder={placeholder}
        disabled={blocked}
        onChange={(event) => onText(event.target.value)}
        onCompositionStart={() => setComposing(true)}
        onCompositionEnd={() => setComposing(false)}
        onKeyDown={(event) => {
          if (event.key !== 'Enter' || event.shiftKey || composing) return;
          event.preventDefault();
          if (sendable) onSend();
        }}
      />
      <div className="mt-2 flex items-center gap-2 text-xs text-slate-500">
        <input
          ref={fileInput}
          type="file"
          className="sr-only"
          tabIndex={-1}
          aria-label="选择附件"
          accept=".jpg,.jpeg,.png,.webp,.mp4,.mov,.pdf,.txt"
          onChange={(event) => {
            const file = event.target.files?.[0];
            event.target.value = '';
            if (file) onPick(file);
          }}
        />
        <Button
          size="sm"
          variant="ghost"
          disabled={attachDisabled}
          aria-label="添加图片/视频/PDF/TXT"
          onClick={() => fileInput.current?.click()}
        >
          <Paperclip className="h-3.5 w-3.5" aria-hidden />
          <span className="hidden sm:inline">添加图片/视频/PDF/TXT</span>
          <span className="sm:hidden">添加附件</span>
        </Button>
        <span className="hidden md:inline">Enter 发送 · Shift+Enter 换行</span>
        <span className="ml-auto tabular-nums">{`${length}/${maxLength}`}</span>
        <Button variant="primary" size="sm" disabled={!sendable} onClick={onSend}>
          发送
        </Button>
      </div>
    </div>
  );
}
