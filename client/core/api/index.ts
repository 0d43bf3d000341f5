export {
  attempt,
  ATTACHMENT_UPLOAD_PATH,
  DEFAULT_TIMEOUT_MS,
  newIdempotencyKey,
  renewAccessToken,
  request,
  requestPage,
  requestReply,
  type ApiReply,
  type ApiRequestOptions,
  type OperationRequestOptions,
  type QueryParams,
  type QueryValue,
  type ResponseType,
} from './request';
export { ApiError, isApiError, statusMessage, FALLBACK_FAILURE_MESSAGE } from './errors';
export { DEFAULT_PAGE_SIZE, PAGE_SIZES, toPagedResult, type PagedResult } from './paged';
export { bindSession, PERMISSIONS_REFRESH_EVENT, type PipelineSession } from './session';
export { directStorageUpload, type UploadProgress } from './directStorageUpload';
export { operation, buildOperationPath, type OperationKey } from './catalogue';
