// Opening and saving a file address outside the preview. The console's windows show only its
// own pages, so another window is the system browser, and a download goes through the host.
import { getHost } from '@/core/host';
import { saveBlob } from '@/core/download/saveBlob';
import { validateFileAddress } from './accessAddress';

export const MEDIA_FAILED = '媒体加载失败，请稍后重试';

/** The address in the system browser: a window of its own, no opener, no referrer. */
export function openFileAddress(url: string): Promise<void> {
  return getHost().openUrl(validateFileAddress(url));
}

/** Reads the file through the host and saves it under `fileName`. */
export async function downloadFileAddress(url: string, fileName: string): Promise<void> {
  const reply = await getHost().http({ method: 'GET', url: validateFileAddress(url), headers: [] });
  if (reply.status < 200 || reply.status > 299) throw new Error(MEDIA_FAILED);
  const type = reply.headers.find(([name]) => name === 'content-type')?.[1] ?? '';
  saveBlob(new Blob([new Uint8Array(reply.body)], { type }), fileName);
}

/** The failure text of an open or a download: the host's own sentence, else the media text. */
export function fileActionFailure(error: unknown): string {
  return error instanceof Error && error.message ? error.message : MEDIA_FAILED;
}
