import { memo, useState } from 'react';
import { FileText, Film } from 'lucide-react';
import { apiOrigin } from '@/core/config';
import { formatDateTime } from '@/core/time';
import {
  attachmentName,
  avatarAddress,
  avatarInitial,
  chipSize,
  exactHttpAddress,
  senderBadge,
} from './rules';
import type { ChatAttachment, ChatMessage } from './types';

export interface MessageItemProps {
  message: ChatMessage;
  me: string;
  /** The inline address of an image or video, once fetched; null while unknown. */
  inlineAddress: (attachment: ChatAttachment) => string | null;
  onOpen: (attachment: ChatAttachment) => void;
}

function AttachmentChip({
  attachment,
  onOpen,
}: {
  attachment: ChatAttachment;
  onOpen: () => void;
}) {
  const name = attachmentName(attachment);
  return (
    <button
      type="button"
      onClick={onOpen}
      className="flex max-w-60 items-center gap-2 rounded border border-slate-200 bg-white px-2 py-1.5 text-left text-xs hover:border-blue-400 dark:border-slate-700 dark:bg-slate-900"
    >
      {attachment.mediaType === 'VIDEO' ? (
        <Film className="h-4 w-4 shrink-0 text-slate-500" aria-hidden />
      ) : (
        <FileText className="h-4 w-4 shrink-0 text-slate-500" aria-hidden />
      )}
      <span className="min-w-0">
        <span className="block truncate font-medium">{name}</span>
        <span className="block text-slate-500">{chipSize(attachment.sizeBytes)} · 点击查看</span>
      </span>
    </button>
  );
}

function InlineMedia({
  attachment,
  address,
  onOpen,
}: {
  attachment: ChatAttachment;
  address: string;
  onOpen: () => void;
}) {
  const [failed, setFailed] = useState(false);
  if (failed) return <AttachmentChip attachment={attachment} onOpen={onOpen} />;
  const name = attachmentName(attachment);
  return (
    <button
      type="button"
      onClick={onOpen}
      aria-label={`查看${name}`}
      className="block overflow-hidden rounded border border-slate-200 dark:border-slate-700"
    >
      {attachment.mediaType === 'VIDEO' ? (
        <video
          src={`${address}#t=0.1`}
          muted
          preload="metadata"
          className="block max-h-72 max-w-60"
          onError={() => setFailed(true)}
        />
      ) : (
        <img
          src={address}
          alt={name}
          className="block max-h-72 max-w-60 object-contain"
          onError={() => setFailed(true)}
        />
      )}
    </button>
  );
}

/** One message: avatar, name, badge, "#<sequence>", time, text and attachments. */
export const MessageItem = memo(function MessageItem({
  message,
  me,
  inlineAddress,
  onOpen,
}: MessageItemProps) {
  const own = message.senderType === 'ADMIN' && message.senderId === me;
  const avatar = avatarAddress(message.senderAvatarUrl, apiOrigin());
  const [avatarFailed, setAvatarFailed] = useState(false);
  return (
    <li
      className={`flex gap-2 px-4 py-2 ${own ? 'flex-row-reverse' : ''}`}
      data-sequence={message.sequence}
      aria-label={`#${message.sequence}`}
    >
      {avatar && !avatarFailed ? (
        <img
          src={avatar}
          alt=""
          className="h-8 w-8 shrink-0 rounded-full object-cover"
          onError={() => setAvatarFailed(true)}
        />
      ) : (
        <span
          aria-hidden
          className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-slate-200 text-sm font-medium text-slate-600 dark:bg-slate-700 dark:text-slate-200"
        >
          {avatarInitial(message.senderNameSnapshot)}
        </span>
      )}
      <div
        className={`flex min-w-0 max-w-[70%] flex-col gap-1 ${own ? 'items-end' : 'items-start'}`}
      >
        <div className="flex items-center gap-1.5 text-xs text-slate-500">
          <span className="font-medium text-slate-700 dark:text-slate-200">
            {message.senderNameSnapshot}
          </span>
          <span className="rounded bg-slate-100 px-1 dark:bg-slate-800">
            {senderBadge(message.senderType, message.senderId, me)}
          </span>
          <span>#{message.sequence}</span>
          <span>{formatDateTime(message.createdAt)}</span>
        </div>
        {message.text ? (
          <p
            className={`whitespace-pre-wrap break-words rounded-lg px-3 py-2 text-sm ${
              own ? 'bg-blue-600 text-white' : 'bg-slate-100 dark:bg-slate-800'
            }`}
          >
            {message.text}
          </p>
        ) : null}
        {message.attachments.length > 0 ? (
          <div className={`flex flex-wrap gap-2 ${own ? 'justify-end' : ''}`}>
            {message.attachments.map((attachment) => {
              const inline =
                attachment.mediaType === 'IMAGE' || attachment.mediaType === 'VIDEO'
                  ? (exactHttpAddress(attachment.url) ?? inlineAddress(attachment))
                  : null;
              return inline ? (
                <InlineMedia
                  key={attachment.documentId}
                  attachment={attachment}
                  address={inline}
                  onOpen={() => onOpen(attachment)}
                />
              ) : (
                <AttachmentChip
                  key={attachment.documentId}
                  attachment={attachment}
                  onOpen={() => onOpen(attachment)}
                />
              );
            })}
          </div>
        ) : null}
      </div>
    </li>
  );
});
