import { MutationObserver } from '@tanstack/react-query';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api/errors';
import { createQueryClient } from './queryClient';

const apiError = (status: number, code: string, message = '失败') =>
  new ApiError({ status, code, message });

let notified: string[];
const newClient = () => createQueryClient({ notifyError: (m) => notified.push(m) });

beforeEach(() => {
  notified = [];
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

async function failingRead(error: unknown, meta?: { suppressGlobalError: boolean }) {
  const client = newClient();
  const read = vi.fn(() => Promise.reject(error));
  const done = client
    .fetchQuery({ queryKey: ['read'], queryFn: read, ...(meta ? { meta } : {}) })
    .catch((e: unknown) => e);
  await vi.runAllTimersAsync();
  return { tries: read.mock.calls.length, error: await done };
}

describe('reads', () => {
  it.each([
    ['a server failure', apiError(500, 'HTTP_500'), 2],
    ['a network failure', apiError(0, 'NETWORK_ERROR'), 2],
    ['a time-out', apiError(0, 'REQUEST_TIMEOUT'), 2],
    ['a plain error', new Error('boom'), 2],
    ['a 400', apiError(400, 'HTTP_400'), 1],
    ['a 404', apiError(404, 'NOT_FOUND'), 1],
    ['a 499', apiError(499, 'X'), 1],
    ['a cancelled request', apiError(0, 'REQUEST_ABORTED'), 1],
  ])('after %s are tried %i time(s)', async (_name, error, tries) => {
    expect((await failingRead(error)).tries).toBe(tries);
  });

  it('serve a result younger than 30000 ms from the cache', async () => {
    const client = newClient();
    const read = vi.fn(() => Promise.resolve(1));
    await client.fetchQuery({ queryKey: ['k'], queryFn: read });
    vi.advanceTimersByTime(29_999);
    await client.fetchQuery({ queryKey: ['k'], queryFn: read });
    expect(read).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    await client.fetchQuery({ queryKey: ['k'], queryFn: read });
    expect(read).toHaveBeenCalledTimes(2);
    expect(client.getDefaultOptions().queries?.refetchOnWindowFocus).toBe(false);
  });
});

describe('global error messages', () => {
  it.each([
    [
      'its message',
      apiError(500, 'HTTP_500', '服务暂时不可用，请稍后重试'),
      ['服务暂时不可用，请稍后重试'],
    ],
    ['the fallback for an error without a message', new Error(''), ['请求失败，请稍后重试']],
    ['nothing for a 401', apiError(401, 'UNAUTHORIZED'), []],
    ['nothing for a cancelled request', apiError(0, 'REQUEST_ABORTED'), []],
  ])('a failed read shows %s', async (_name, error, messages) => {
    await failingRead(error);
    expect(notified).toEqual(messages);
  });

  it('a read whose screen shows its own message shows nothing', async () => {
    await failingRead(apiError(500, 'HTTP_500'), { suppressGlobalError: true });
    expect(notified).toEqual([]);
  });

  it.each([
    [undefined, ['提现审批失败'], 1],
    [{ suppressGlobalError: true }, [], 1],
  ])('a failed write with meta %j shows %j and is never retried', async (meta, messages, tries) => {
    const client = newClient();
    const write = vi.fn(() => Promise.reject(apiError(500, 'X', '提现审批失败')));
    const observer = new MutationObserver(client, {
      mutationFn: write,
      ...(meta ? { meta } : {}),
    });
    const done = observer.mutate().catch(() => undefined);
    await vi.runAllTimersAsync();
    await done;
    expect(write).toHaveBeenCalledTimes(tries);
    expect(notified).toEqual(messages);
  });
});
