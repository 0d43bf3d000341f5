// The version and update button shown in the sign-in window and in the main window's header,
// with the dialog that downloads and installs a newer release.
import { Download } from 'lucide-react';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { getHost } from '@/core/host';
import { formatDateTime } from '@/core/time/labels';
import { Button } from '@/core/ui/button';
import { DialogFrame } from '@/core/ui/dialog';
import { mutedText } from '@/core/ui/tokens';
import {
  dialogSummary,
  dialogTitle,
  installButtonLabel,
  progressView,
  releaseNotes,
  RESTART_WARNING,
  updateButtonLabel,
  versionText,
} from './texts';
import { canInstall, isBusy, UpdateController } from './updateController';

/** The controller of this window, bound to the host's updater. */
export function createWindowUpdateController(): UpdateController {
  const host = getHost();
  return new UpdateController({
    updater: host.updater,
    readVersion: async () => (await host.app()).version,
    restart: () => host.restart(),
    isVisible: () => document.visibilityState === 'visible',
    restartAfterInstall: !/windows/i.test(navigator.userAgent),
    setTimeout: (callback, ms) => window.setTimeout(callback, ms),
    clearTimeout: (handle) => window.clearTimeout(handle as number),
    now: () => Date.now(),
  });
}

function publishedText(publishedAt: string | null): string | null {
  if (!publishedAt) return null;
  const text = formatDateTime(publishedAt);
  return text === '—' ? null : text;
}

export interface UpdateControlProps {
  /** Only tests pass their own controller. */
  controller?: UpdateController;
  className?: string;
}

export function UpdateControl({ controller: given, className = '' }: UpdateControlProps) {
  const [controller] = useState(() => given ?? createWindowUpdateController());
  const state = useSyncExternalStore(
    (notify) => controller.subscribe(notify),
    () => controller.getState(),
  );
  const [open, setOpen] = useState(false);

  useEffect(() => {
    controller.start();
    const focus = () => controller.focus();
    window.addEventListener('focus', focus);
    return () => {
      window.removeEventListener('focus', focus);
      controller.dispose();
    };
  }, [controller]);

  const busy = isBusy(state);
  const update = state.availableUpdate;
  const progress = progressView(state);
  const installable = canInstall(state) && !busy;

  return (
    <div className={`flex items-center gap-2 text-xs ${className}`}>
      <span className={mutedText}>{versionText(state.currentVersion)}</span>
      {update ? (
        <>
          <Button size="sm" variant="primary" disabled={busy} onClick={() => setOpen(true)}>
            <Download className="h-3.5 w-3.5" aria-hidden />
            {updateButtonLabel(state)}
          </Button>
          <DialogFrame
            open={open}
            onClose={() => setOpen(false)}
            locked={busy}
            title={dialogTitle(update.version)}
            description={dialogSummary(state.currentVersion, publishedText(update.publishedAt))}
            footer={
              <>
                {busy ? null : <Button onClick={() => setOpen(false)}>稍后更新</Button>}
                <Button
                  variant="primary"
                  disabled={!installable}
                  onClick={() => void controller.install()}
                >
                  {installButtonLabel(state)}
                </Button>
              </>
            }
          >
            <p className="mt-3 max-h-48 overflow-y-auto whitespace-pre-wrap text-sm">
              {releaseNotes(update.notes)}
            </p>
            <p className="mt-3 text-sm font-semibold">{RESTART_WARNING}</p>
            {progress ? (
              <div className="mt-4">
                <div className={`mb-1 flex justify-between text-xs ${mutedText}`}>
                  <span>{progress.caption}</span>
                  <span>{progress.value}</span>
                </div>
                <div
                  role="progressbar"
                  aria-label={progress.label}
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={progress.percent ?? undefined}
                  className="h-1.5 overflow-hidden rounded-full bg-slate-200 dark:bg-slate-700"
                >
                  <div
                    className={`h-full rounded-full bg-[var(--krov-accent,#059669)] ${progress.percent === null ? 'w-1/3 animate-pulse' : ''}`}
                    style={
                      progress.percent === null ? undefined : { width: `${progress.percent}%` }
                    }
                  />
                </div>
              </div>
            ) : null}
            {state.phase === 'error' && state.errorMessage ? (
              <p role="alert" className="mt-3 text-sm text-red-600 dark:text-red-400">
                {state.errorMessage}
              </p>
            ) : null}
          </DialogFrame>
        </>
      ) : null}
    </div>
  );
}
