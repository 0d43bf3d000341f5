// Shared order pieces for the other order screens (dispatch, acceptance, after-sales, quotes,
// reviews, requests).
export { findOrderByNumber, fileAccessCache, orderKeys, fetchOrderDetail } from './api';
export { OrderTable, type OrderTableProps } from './components/OrderTable';
export { ProviderArrangement } from './components/ProviderArrangement';
export { OrderStatusBadge, TextBadge } from './components/StatusBadge';
export { ConversationShortcut } from './components/ConversationShortcut';
export { OrderDetailContent } from './detail/OrderDetailContent';
export { BusinessFileEvidenceList } from './evidence/BusinessFileEvidenceList';
export { EvidenceTiles, isVideoFile } from './evidence/EvidenceTiles';
export { CommunicationMediaPreviewDialog } from './evidence/CommunicationMediaPreviewDialog';
export { previewFromBusinessFile, type PreviewAttachment } from './evidence/mediaText';
export { validateFileAddress, FileAccessCache } from './evidence/accessAddress';
export {
  allowedOrderActions,
  anomalyDefaultAction,
  detailDispatchAction,
  detailDispatchCaption,
  dispatchMenuActions,
  DISPATCH_ACTION_LABELS,
  ORDER_ACTIONS,
  type DispatchAction,
  type OrderActionCode,
} from './model/orderActions';
export {
  getAssignmentChangeLabel,
  getOrderLifecycleSummaries,
  mergeBusinessFiles,
} from './model/detailSummaries';
export { lookupOrderByNumber, OrderLookupError } from './model/orderLookup';
export { ORDER_STATUSES, isOrderStatus, statusTone } from './model/orderStatus';
export { buildConversationDraft, DRAFT_STATE_KEY } from './model/conversationDraft';
export type * from './model/types';
export { startWindowChatNotifications } from './communication/windowNotifications';
