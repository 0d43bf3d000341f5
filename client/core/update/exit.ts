// Ending the application: both windows' exit dialogs ask the host, which ends the process with
// status 0; a reply only ever arrives when that failed.
import { getHost } from '@/core/host';

/** Shown by the sign-in window when the host could not exit. */
export const EXIT_FAILED_LOGIN = '无法退出应用，请稍后重试';
/** Shown by the main window when the host could not exit. */
export const EXIT_FAILED_MAIN = '无法退出应用';

/** Asks the host to end the application; rejects when it could not. */
export async function exitApplication(): Promise<void> {
  await getHost().invoke('exit_app', {});
}
