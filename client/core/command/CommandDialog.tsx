import type { ReactNode } from 'react';
import { Loader2 } from 'lucide-react';
import { Button, DialogFrame, type DialogSize } from '@/core/ui';

export interface CommandDialogProps {
  open: boolean;
  onClose: () => void;
  title: ReactNode;
  description?: ReactNode;
  size?: DialogSize;
  /** 'right': drawn as a panel from the right edge (see DialogFrame). */
  side?: 'right';
  /** The command's request runs: the dialog stays open and both buttons wait. */
  running: boolean;
  /** The confirm button; absent once there is nothing left to confirm. */
  confirm?: {
    label: string;
    onConfirm: () => void;
    disabled?: boolean;
    destructive?: boolean;
  };
  cancelLabel?: string;
  children?: ReactNode;
}

/** A write dialog: which record, which fields, then "取消" and the confirming action. */
export function CommandDialog({
  open,
  onClose,
  title,
  description,
  size = 'md',
  side,
  running,
  confirm,
  cancelLabel = '取消',
  children,
}: CommandDialogProps) {
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      title={title}
      description={description}
      size={size}
      side={side}
      locked={running}
      footer={
        <>
          <Button variant="secondary" disabled={running} onClick={onClose}>
            {cancelLabel}
          </Button>
          {confirm ? (
            <Button
              variant={confirm.destructive ? 'danger' : 'primary'}
              disabled={running || confirm.disabled}
              aria-busy={running || undefined}
              onClick={confirm.onConfirm}
            >
              {running ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> : null}
              {confirm.label}
            </Button>
          ) : null}
        </>
      }
    >
      {children}
    </DialogFrame>
  );
}
