import { useSyncExternalStore } from 'react';
import { CircleAlert, CircleCheck, Info, TriangleAlert, X } from 'lucide-react';
import { closeMessage, getMessages, subscribeMessages, type MessageType } from './messageStore';
import { focusRing, layer, radius } from '../tokens';

const looks: Record<MessageType, { icon: typeof Info; tone: string }> = {
  success: { icon: CircleCheck, tone: 'text-emerald-600 dark:text-emerald-400' },
  warning: { icon: TriangleAlert, tone: 'text-amber-600 dark:text-amber-400' },
  info: { icon: Info, tone: 'text-sky-600 dark:text-sky-400' },
  error: { icon: CircleAlert, tone: 'text-red-600 dark:text-red-400' },
};

/** Draws the window's messages, newest last, at the top centre. Render once per window. */
export function MessageViewport() {
  const messages = useSyncExternalStore(subscribeMessages, getMessages, getMessages);
  return (
    <div
      className={`pointer-events-none fixed inset-x-0 top-3 ${layer.message} flex flex-col items-center gap-2 px-4`}
    >
      {messages.map((m) => {
        const { icon: Icon, tone } = looks[m.type];
        return (
          <div
            key={m.id}
            role={m.type === 'error' ? 'alert' : 'status'}
            aria-live={m.type === 'error' ? 'assertive' : 'polite'}
            data-type={m.type}
            className={`pointer-events-auto flex max-w-[min(560px,100%)] items-start gap-2 border border-slate-200 bg-white px-3 py-2 text-sm text-slate-800 shadow-lg dark:border-slate-700 dark:bg-slate-800 dark:text-slate-100 ${radius}`}
          >
            <Icon aria-hidden className={`mt-0.5 h-4 w-4 shrink-0 ${tone}`} />
            <span className="min-w-0 flex-1 break-words">{m.text}</span>
            <button
              type="button"
              aria-label="关闭消息"
              onClick={() => closeMessage(m.id)}
              className={`-mr-1 shrink-0 rounded p-0.5 text-slate-400 hover:text-slate-700 dark:hover:text-slate-200 ${focusRing}`}
            >
              <X aria-hidden className="h-3.5 w-3.5" />
            </button>
          </div>
        );
      })}
    </div>
  );
}
