import { useEffect } from 'react';
import { isApiError } from '@/core/api';
import { Button, message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';

/** A list that could not be read: its own words, a retry, and the error once as a message. */
export function ListFailure({
  error,
  title,
  text,
  retryLabel,
  onRetry,
}: {
  error: unknown;
  title: string;
  text?: string;
  retryLabel: string;
  onRetry: () => void;
}) {
  useEffect(() => {
    if (isApiError(error) && (error.status === 401 || error.code === 'REQUEST_ABORTED')) return;
    if (error instanceof Error && error.message) message.error(error.message);
  }, [error]);
  return (
    <div role="alert" className="flex flex-col items-center gap-2 py-16 text-center">
      <p className="font-medium">{title}</p>
      {text ? <p className={`text-sm ${mutedText}`}>{text}</p> : null}
      <Button variant="secondary" onClick={onRetry}>
        {retryLabel}
      </Button>
    </div>
  );
}
