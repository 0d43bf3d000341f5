export {
  createQueryClient,
  FRESH_FOR_MS,
  globalErrorMessage,
  shouldRetryRead,
  type GlobalErrorMeta,
  type QueryClientOptions,
} from './queryClient';
