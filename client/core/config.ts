// Build-time configuration of the console client.

interface HostBootInfo {
  label?: string;
  /** Development builds only: the host may point the console at another local Admin API. */
  apiOrigin?: string;
}

declare global {
  interface Window {
    __KROV_HOST__?: HostBootInfo;
  }
}

const BUILT_IN_API_ORIGIN: string =
  (import.meta.env.VITE_KROV_API_ORIGIN as string | undefined) ?? 'http://127.0.0.1:10337';

/** The one origin every Admin API request goes to. */
export function apiOrigin(): string {
  const override = typeof window !== 'undefined' ? window.__KROV_HOST__?.apiOrigin : undefined;
  return (override && override.length > 0 ? override : BUILT_IN_API_ORIGIN).replace(/\/+$/, '');
}
