// The window's one read cache (every screen's cached reads live here).
import { QueryClient } from '@tanstack/react-query';

let client: QueryClient | null = null;

export function windowQueryClient(): QueryClient {
  client ??= new QueryClient();
  return client;
}

/** Forgets every cached read, e.g. when the session ends or another one arrives. */
export function clearReadCache(): void {
  client?.cancelQueries().catch(() => undefined);
  client?.clear();
}
