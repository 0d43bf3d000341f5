// Upload straight to a storage URL the server handed out. It goes through the web view's own
// HTTP facility and carries none of the Admin API headers: the URL itself is the grant.
import { ApiError } from './errors';

const FAILED = 'MATERIAL_DIRECT_UPLOAD_FAILED';

/** Bytes sent so far and the total of one direct upload. */
export type UploadProgress = (sent: number, total: number) => void;

export async function directStorageUpload(
  url: string,
  formFields: Readonly<Record<string, string>>,
  file: File,
  signal?: AbortSignal,
  onProgress?: UploadProgress,
): Promise<Response> {
  let target: URL | null;
  try {
    target = new URL(url);
  } catch {
    target = null;
  }
  if (!target || (target.protocol !== 'http:' && target.protocol !== 'https:')) {
    throw new ApiError({ status: 0, code: 'UPLOAD_URL_INVALID', message: '素材上传地址无效' });
  }
  const form = new FormData();
  for (const [name, value] of Object.entries(formFields)) form.append(name, value);
  form.append('file', file, file.name);
  // fetch() reports no upload progress; XMLHttpRequest does (its listeners make the browser
  // ask the storage origin first with a preflight).
  if (onProgress) return sendWithProgress(target.href, form, onProgress, signal);
  let response: Response;
  try {
    response = await fetch(target.href, {
      method: 'POST',
      body: form,
      ...(signal ? { signal } : {}),
    });
  } catch {
    throw new ApiError({ status: 0, code: FAILED, message: '无法连接素材存储服务' });
  }
  if (!response.ok) {
    throw new ApiError({ status: response.status, code: FAILED, message: '素材直传失败，请重试' });
  }
  return response;
}

function sendWithProgress(
  href: string,
  form: FormData,
  onProgress: UploadProgress,
  signal?: AbortSignal,
): Promise<Response> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const unreachable = () =>
      reject(new ApiError({ status: 0, code: FAILED, message: '无法连接素材存储服务' }));
    xhr.upload.addEventListener('progress', (event) => {
      if (event.lengthComputable) onProgress(event.loaded, event.total);
    });
    xhr.addEventListener('load', () => {
      if (xhr.status < 200 || xhr.status >= 300) {
        reject(new ApiError({ status: xhr.status, code: FAILED, message: '素材直传失败，请重试' }));
        return;
      }
      resolve(new Response(xhr.status === 204 ? null : xhr.responseText, { status: xhr.status }));
    });
    xhr.addEventListener('error', unreachable);
    xhr.addEventListener('abort', () =>
      reject(new ApiError({ status: 0, code: 'REQUEST_ABORTED', message: '请求已取消' })),
    );
    if (signal) {
      if (signal.aborted) {
        reject(new ApiError({ status: 0, code: 'REQUEST_ABORTED', message: '请求已取消' }));
        return;
      }
      signal.addEventListener('abort', () => xhr.abort(), { once: true });
    }
    xhr.open('POST', href);
    xhr.send(form);
  });
}
