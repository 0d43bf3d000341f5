import { useRef, type ReactNode } from 'react';
import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { layer, mutedText, popupSurface } from '../tokens';

export type DialogSize = 'sm' | 'md' | 'lg' | 'xl' | 'full';

const widths: Record<Exclude<DialogSize, 'full'>, string> = {
  sm: 'w-[min(400px,calc(100vw-32px))]',
  md: 'w-[min(480px,calc(100vw-32px))]',
  lg: 'w-[min(640px,calc(100vw-32px))]',
  xl: 'w-[min(880px,calc(100vw-32px))]',
};

export interface DialogFrameProps {
  open: boolean;
  /** Asked to close (Escape, the overlay, the close button); ignored while `locked`. */
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  size?: DialogSize;
  /** A request runs: nothing closes the dialog until it ends. */
  locked?: boolean;
  /** The buttons at the foot. */
  footer?: ReactNode;
  /** Text of the corner close button; none when absent. */
  closeLabel?: string;
  /** Controls beside the title (a media toolbar). */
  headerActions?: ReactNode;
  /** The body fills the frame edge to edge (media). */
  flush?: boolean;
  /**
   * 'right': a panel on the right edge at full height, `size` its width (an editor with long
   * forms, the page still in view on the left). It does not slide in: WebKitGTK can hold a CSS
   * animation on its first frame, which leaves the panel outside the window.
   */
  side?: 'right';
  children?: ReactNode;
}

/**
 * The console's one modal frame: overlay, title, body and foot in one layering order. Focus
 * goes back to the control that opened it when it closes.
 */
export function DialogFrame({
  open,
  onClose,
  title,
  description,
  size = 'md',
  locked = false,
  footer,
  closeLabel,
  headerActions,
  flush = false,
  side,
  children,
}: DialogFrameProps) {
  const place =
    side === 'right'
      ? `inset-y-0 right-0 flex flex-col ${size === 'full' ? 'w-[calc(100vw-32px)]' : widths[size]}`
      : size === 'full'
        ? 'inset-4 flex flex-col'
        : `left-1/2 top-1/2 max-h-[calc(100vh-32px)] -translate-x-1/2 -translate-y-1/2 flex flex-col ${widths[size]}`;
  // Dialogs are opened from row menus and buttons, not a Radix trigger: remember the opener.
  const opener = useRef<HTMLElement | null>(null);
  const block = (event: Event) => {
    if (locked) event.preventDefault();
  };
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && !locked && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay
          data-dialog-overlay
          className={`fixed inset-0 bg-slate-950/40 ${layer.overlay}`}
        />
        <Dialog.Content
          // Without a description Radix would point at an element that does not exist.
          {...(description ? {} : { 'aria-describedby': undefined })}
          onOpenAutoFocus={() => {
            const active = document.activeElement;
            opener.current = active instanceof HTMLElement ? active : null;
          }}
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            if (opener.current?.isConnected) opener.current.focus();
          }}
          onEscapeKeyDown={block}
          onPointerDownOutside={block}
          onInteractOutside={block}
          className={`fixed overflow-hidden shadow-xl ${popupSurface} ${layer.dialog} ${place}`}
        >
          <div
            className={`flex flex-wrap items-start justify-between gap-3 px-5 pt-4 ${flush ? 'border-b border-slate-200 pb-3 dark:border-slate-700' : ''}`}
          >
            <div className="min-w-0">
              <Dialog.Title className="flex items-center gap-2 text-base font-semibold text-slate-900 dark:text-slate-100">
                {title}
              </Dialog.Title>
              {description ? (
                <Dialog.Description className={`mt-1 text-xs ${mutedText}`}>
                  {description}
                </Dialog.Description>
              ) : null}
            </div>
            {headerActions}
            {closeLabel ? (
              <Dialog.Close
                disabled={locked}
                aria-label={closeLabel}
                className="rounded p-1 text-slate-500 hover:bg-slate-100 disabled:opacity-50 dark:hover:bg-slate-800"
              >
                <X className="h-4 w-4" aria-hidden />
              </Dialog.Close>
            ) : null}
          </div>
          <div
            className={`min-h-0 flex-1 overflow-auto text-sm ${flush ? 'flex' : 'px-5 pb-1 pt-3'}`}
          >
            {children}
          </div>
          {footer ? <div className="flex justify-end gap-2 px-5 pb-4 pt-3">{footer}</div> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
