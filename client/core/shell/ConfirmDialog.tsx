import * as AlertDialog from '@radix-ui/react-alert-dialog';
import { layer } from '@/core/ui/tokens';
import type { ReactNode } from 'react';

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  destructive?: boolean;
  /** While true both buttons are disabled and the dialog cannot be dismissed. */
  busy?: boolean;
  busyLabel?: string;
  /** Asked from inside another dialog: drawn and dimmed over it. */
  stacked?: boolean;
  onConfirm(): void;
  children?: ReactNode;
}

/** A small modal question with "取消" and one confirming action. */
export function ConfirmDialog(props: ConfirmDialogProps) {
  const { open, onOpenChange, busy = false, stacked = false } = props;
  return (
    <AlertDialog.Root open={open} onOpenChange={(next) => !busy && onOpenChange(next)}>
      <AlertDialog.Portal>
        <AlertDialog.Overlay
          className={`fixed inset-0 bg-slate-950/40 ${stacked ? layer.stackedOverlay : layer.overlay}`}
        />
        <AlertDialog.Content
          onEscapeKeyDown={(event) => busy && event.preventDefault()}
          className={`fixed left-1/2 top-1/2 ${stacked ? layer.stackedDialog : layer.dialog} w-[min(400px,calc(100vw-32px))] -translate-x-1/2 -translate-y-1/2 rounded-ui border border-slate-200 bg-white p-5 shadow-xl dark:border-slate-700 dark:bg-slate-900`}
        >
          <AlertDialog.Title className="text-base font-semibold text-slate-900 dark:text-slate-100">
            {props.title}
          </AlertDialog.Title>
          <AlertDialog.Description className="mt-2 text-sm text-slate-600 dark:text-slate-300">
            {props.description}
          </AlertDialog.Description>
          {props.children}
          <div className="mt-5 flex justify-end gap-2">
            <AlertDialog.Cancel
              disabled={busy}
              className="h-8 rounded-ui border border-slate-300 px-3 text-sm text-slate-700 hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
            >
              {props.cancelLabel ?? '取消'}
            </AlertDialog.Cancel>
            <button
              type="button"
              disabled={busy}
              onClick={props.onConfirm}
              className={`h-8 rounded-ui px-3 text-sm font-medium text-white disabled:opacity-60 ${
                props.destructive
                  ? 'bg-red-600 hover:bg-red-700'
                  : 'bg-primary hover:bg-primary-hover'
              }`}
            >
              {busy && props.busyLabel ? props.busyLabel : props.confirmLabel}
            </button>
          </div>
        </AlertDialog.Content>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
