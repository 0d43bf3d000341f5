// The draft an order screen hands to the communication center to start a one-to-one chat.
import { pathTo } from '@/core/shell/routeTable';

export const DRAFT_STATE_KEY = 'orderDirectConversationDraft';
export const DRAFT_SUBJECT = '来自客服订单会话';
export const COMMUNICATION_CENTER_PATH = pathTo('/order-operations/communication-center');

export type ConversationTargetType = 'OWNER' | 'SERVICE_PROVIDER';

export interface OrderDirectConversationDraft {
  draftId: string;
  targetBusinessId: string;
  targetType: ConversationTargetType;
  targetDisplayName: string;
  subject: string;
  sourceOrderId?: string;
  sourceOrderNo?: string;
}

const NUMBER_RULE: Readonly<Record<ConversationTargetType, RegExp>> = {
  OWNER: /^V\d{5,}$/,
  SERVICE_PROVIDER: /^D\d{5,}$/,
};

export interface DraftInput {
  targetType: ConversationTargetType;
  businessNo: string | null | undefined;
  displayName: string | null | undefined;
  sourceOrderId?: string | null;
  sourceOrderNo?: string | null;
}

/** The draft, or null when the person or order cannot make a valid one. */
export function buildConversationDraft(input: DraftInput): OrderDirectConversationDraft | null {
  const targetBusinessId = (input.businessNo ?? '').trim().toUpperCase();
  if (targetBusinessId.length > 32 || !NUMBER_RULE[input.targetType].test(targetBusinessId)) {
    return null;
  }
  const targetDisplayName = (input.displayName ?? '').trim();
  const nameLength = Array.from(targetDisplayName).length;
  if (nameLength < 1 || nameLength > 120) return null;
  const sourceOrderId = input.sourceOrderId?.trim() || undefined;
  const sourceOrderNo = input.sourceOrderNo?.trim() || undefined;
  if ((sourceOrderId?.length ?? 0) > 64 || (sourceOrderNo?.length ?? 0) > 64) return null;
  const draftId = `order-direct:${input.targetType}:${targetBusinessId}:${
    sourceOrderId ?? sourceOrderNo ?? 'unknown'
  }`;
  if (draftId.length > 128) return null;
  return {
    draftId,
    targetBusinessId,
    targetType: input.targetType,
    targetDisplayName,
    subject: DRAFT_SUBJECT,
    ...(sourceOrderId ? { sourceOrderId } : {}),
    ...(sourceOrderNo ? { sourceOrderNo } : {}),
  };
}
