export {
  clearMessages,
  closeMessage,
  getMessages,
  MAX_VISIBLE_MESSAGES,
  MESSAGE_DURATION_MS,
  message,
  showMessage,
  subscribeMessages,
  type MessageOptions,
  type MessageStrategy,
  type MessageType,
  type ShownMessage,
} from './messageStore';
export { MessageViewport } from './MessageViewport';
