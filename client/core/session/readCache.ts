// The window's one read cache (every screen's cached reads live here).
import type { QueryClient } from '@tanstack/react-query';
import { createQueryClient } from '@/core/query';
import { message } from '@/core/ui/message';

let client: QueryClient | null = null;

export function windowQueryClient(): QueryClient {
  client ??= createQueryClient({ notifyError: (text) => message.error(text) });
  return client;
}

/** Forgets every cached read, e.g. when the session ends or another one arrives. */
export function clearReadCache(): void {
  client?.cancelQueries().catch(() => undefined);
  client?.clear();
}
