import { Activity } from 'lucide-react';
import { useEffect, useState } from 'react';
import { request } from '@/core/api/request';

export const HEALTH_POLL_MS = 30_000;

export type Health = 'checking' | 'online' | 'unreachable';

const HEALTH_TEXT: Record<Health, string> = {
  checking: '检查中',
  online: '在线',
  unreachable: '不可达',
};

/** Whether the Admin API process answers: read on entry and every 30 s. */
export function useHealth(): Health {
  const [health, setHealth] = useState<Health>('checking');
  useEffect(() => {
    let controller: AbortController | null = null;
    const check = () => {
      controller?.abort();
      const current = new AbortController();
      controller = current;
      request('strapiHealth', { auth: false, retryOnUnauthorized: false, signal: current.signal })
        .then(() => {
          if (!current.signal.aborted) setHealth('online');
        })
        .catch(() => {
          if (!current.signal.aborted) setHealth('unreachable');
        });
    };
    check();
    const timer = setInterval(check, HEALTH_POLL_MS);
    return () => {
      clearInterval(timer);
      controller?.abort();
    };
  }, []);
  return health;
}

/** "Strapi" and whether its process answers; `label` is the text before the state. */
export function HealthChip({ label = 'Strapi' }: { label?: string }) {
  const health = useHealth();
  return (
    <span className="inline-flex items-center gap-1.5" data-health={health}>
      <Activity className="h-3.5 w-3.5" aria-hidden />
      {label}
      <span
        className={
          health === 'online'
            ? 'font-medium text-emerald-600 dark:text-emerald-400'
            : health === 'unreachable'
              ? 'font-medium text-red-600 dark:text-red-400'
              : 'font-medium'
        }
      >
        {HEALTH_TEXT[health]}
      </span>
    </span>
  );
}
