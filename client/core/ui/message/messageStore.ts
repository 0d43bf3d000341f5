// Transient messages of the window. A module store so that code outside React (the request
// pipeline's global error hook) can show a message; <MessageViewport> draws them.

export type MessageType = 'success' | 'warning' | 'info' | 'error';
export type MessageStrategy = 'stack' | 'replace';

export interface MessageOptions {
  /** Milliseconds until the message goes; 0 keeps it until closed. */
  duration?: number;
  strategy?: MessageStrategy;
}

export interface ShownMessage {
  id: number;
  type: MessageType;
  text: string;
}

export const MESSAGE_DURATION_MS: Record<MessageType, number> = {
  success: 3200,
  warning: 3200,
  info: 3200,
  error: 4500,
};
export const MAX_VISIBLE_MESSAGES = 4;

type Listener = () => void;

let shown: readonly ShownMessage[] = [];
let nextId = 1;
const timers = new Map<number, ReturnType<typeof setTimeout>>();
const listeners = new Set<Listener>();

function publish(next: readonly ShownMessage[]): void {
  shown = next;
  for (const listener of listeners) listener();
}

function forget(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
}

export function showMessage(type: MessageType, text: string, options: MessageOptions = {}): number {
  const id = nextId++;
  const kept = options.strategy === 'replace' ? [] : [...shown];
  if (options.strategy === 'replace') for (const old of shown) forget(old.id);
  kept.push({ id, type, text });
  while (kept.length > MAX_VISIBLE_MESSAGES) {
    const oldest = kept.shift();
    if (oldest) forget(oldest.id);
  }
  const duration = options.duration ?? MESSAGE_DURATION_MS[type];
  if (Number.isFinite(duration) && duration > 0) {
    timers.set(
      id,
      setTimeout(() => closeMessage(id), duration),
    );
  }
  publish(kept);
  return id;
}

export function closeMessage(id: number): void {
  forget(id);
  if (shown.some((m) => m.id === id)) publish(shown.filter((m) => m.id !== id));
}

export function clearMessages(): void {
  for (const m of shown) forget(m.id);
  if (shown.length > 0) publish([]);
}

export function getMessages(): readonly ShownMessage[] {
  return shown;
}

export function subscribeMessages(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** message.error(text) etc. — the short form used by screens and by the request pipeline. */
export const message = {
  success: (text: string, options?: MessageOptions) => showMessage('success', text, options),
  warning: (text: string, options?: MessageOptions) => showMessage('warning', text, options),
  info: (text: string, options?: MessageOptions) => showMessage('info', text, options),
  error: (text: string, options?: MessageOptions) => showMessage('error', text, options),
  close: closeMessage,
  clear: clearMessages,
};
