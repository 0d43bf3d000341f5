import * as Dialog from '@radix-ui/react-dialog';
import * as Switch from '@radix-ui/react-switch';
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { getHost } from '@/core/host';
import { message } from '@/core/ui/message';
import { readCloseBehavior, storeCloseBehavior } from './closeBehavior';

/**
 * "关闭主窗口？": minimise to the background or quit, remembered as the next default. Mount it
 * when it opens, so the switch starts from the stored choice.
 */
export function CloseDialog({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
}) {
  const [minimize, setMinimize] = useState(() => readCloseBehavior() === 'minimize');
  const [busy, setBusy] = useState(false);

  const confirm = async () => {
    storeCloseBehavior(minimize ? 'minimize' : 'exit');
    setBusy(true);
    try {
      if (minimize) {
        await getHost().window().minimize();
        onOpenChange(false);
      } else {
        await getHost().invoke('exit_app', {});
      }
    } catch {
      message.error(minimize ? '无法最小化主窗口' : '无法退出应用');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog.Root open={open} onOpenChange={(next) => !busy && onOpenChange(next)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[80] bg-slate-950/40" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-[90] w-[min(420px,calc(100vw-32px))] -translate-x-1/2 -translate-y-1/2 rounded-ui border border-slate-200 bg-white p-5 shadow-xl dark:border-slate-700 dark:bg-slate-900">
          <Dialog.Title className="text-base font-semibold text-slate-900 dark:text-slate-100">
            关闭主窗口？
          </Dialog.Title>
          <Dialog.Description className="mt-1 text-sm text-slate-500 dark:text-slate-400">
            请选择关闭主窗口时的处理方式。本次选择会保存为下次默认选项。
          </Dialog.Description>
          <label className="mt-4 flex items-start justify-between gap-4 rounded-ui border border-slate-200 p-3 dark:border-slate-700">
            <span>
              <span className="block text-sm font-medium text-slate-800 dark:text-slate-100">
                关闭时最小化到后台
              </span>
              <span className="block text-xs text-slate-500 dark:text-slate-400">
                不退出应用，可从系统任务栏或程序坞恢复
              </span>
            </span>
            <Switch.Root
              checked={minimize}
              onCheckedChange={setMinimize}
              disabled={busy}
              aria-label="关闭时最小化到后台"
              className="relative h-5 w-9 shrink-0 rounded-full bg-slate-300 transition-colors data-[state=checked]:bg-primary dark:bg-slate-600"
            >
              <Switch.Thumb className="block h-4 w-4 translate-x-0.5 rounded-full bg-white shadow transition-transform data-[state=checked]:translate-x-[18px]" />
            </Switch.Root>
          </label>
          <div className="mt-5 flex justify-end gap-2">
            <Dialog.Close
              disabled={busy}
              className="h-8 rounded-ui border border-slate-300 px-3 text-sm text-slate-700 hover:bg-slate-50 disabled:opacity-50 dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
            >
              取消
            </Dialog.Close>
            <button
              type="button"
              disabled={busy}
              onClick={() => void confirm()}
              className={`h-8 rounded-ui px-3 text-sm font-medium text-white disabled:opacity-60 ${
                minimize ? 'bg-primary hover:bg-primary-hover' : 'bg-red-600 hover:bg-red-700'
              }`}
            >
              {minimize ? '最小化到后台' : '退出应用'}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

const OpenCloseDialog = createContext<() => void>(() => undefined);

/** Opens "关闭主窗口？", for the page's own close button. */
export function useOpenCloseDialog(): () => void {
  return useContext(OpenCloseDialog);
}

/**
 * Answers the main window's close requests with "关闭主窗口？" whatever the window shows:
 * once the page asks to intercept closing, a request nobody answers would leave the window
 * impossible to close.
 */
export function MainWindowClose({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const [openDialog] = useState(() => () => setOpen(true));

  useEffect(() => getHost().onCloseRequested(openDialog), [openDialog]);

  return (
    <OpenCloseDialog.Provider value={openDialog}>
      {children}
      {open && <CloseDialog open onOpenChange={setOpen} />}
    </OpenCloseDialog.Provider>
  );
}
