import { MessageCircle } from 'lucide-react';
import { useNavigate } from 'react-router';
import { hasAll } from '@/core/session';
import { usePermissions } from '@/core/session';
import {
  buildConversationDraft,
  COMMUNICATION_CENTER_PATH,
  DRAFT_STATE_KEY,
  type ConversationTargetType,
} from '../model/conversationDraft';

export interface ConversationShortcutProps {
  targetType: ConversationTargetType;
  businessNo: string | null | undefined;
  displayName: string | null | undefined;
  sourceOrderId?: string | null;
  sourceOrderNo?: string | null;
}

/** "与<name>发起会话": opens the communication center with a direct-conversation draft. */
export function ConversationShortcut(props: ConversationShortcutProps) {
  const permissions = usePermissions();
  const navigate = useNavigate();
  if (!hasAll(permissions, ['communication-center.read', 'communication-center.reply'])) {
    return null;
  }
  const draft = buildConversationDraft(props);
  if (!draft) return null;
  const text = `与${draft.targetDisplayName}发起会话`;
  return (
    <button
      type="button"
      className="inline-flex h-6 w-6 shrink-0 items-center justify-center rounded text-slate-500 hover:bg-slate-100 hover:text-blue-600 dark:hover:bg-slate-800"
      aria-label={text}
      title={text}
      onClick={() => navigate(COMMUNICATION_CENTER_PATH, { state: { [DRAFT_STATE_KEY]: draft } })}
    >
      <MessageCircle className="h-3.5 w-3.5" aria-hidden />
    </button>
  );
}
