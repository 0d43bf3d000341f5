// Upload straight to a storage URL the server handed out. It goes through the web view's own
// HTTP facility and carries none of the Admin API headers: the URL itself is the grant.
import { ApiError } from './errors';

const FAILED = 'MATERIAL_DIRECT_UPLOAD_FAILED';

export async function directStorageUpload(
  url: string,
  formFields: Readonly<Record<string, string>>,
  file: File,
  signal?: AbortSignal,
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
