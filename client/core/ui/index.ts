export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './button';
export { COPY_FAILED_TEXT, CopyButton, copyText, type CopyButtonProps } from './copy/CopyButton';
export * from './message';
export {
  PAGE_ERROR_TEXT,
  PAGE_ERROR_TITLE,
  PAGE_LOADING_TEXT,
  PAGE_RELOAD_TEXT,
  PageErrorBoundary,
  PageLoading,
  type PageErrorBoundaryProps,
} from './page-frame/PageErrorBoundary';
export { PaginationFooter, type PaginationFooterProps } from './pagination/PaginationFooter';
export * from './select';
export { DialogFrame, type DialogFrameProps, type DialogSize } from './dialog';
export { layer } from './tokens';
