import type { ReactNode } from 'react';
import { useState as useStateHook } from 'react';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, isApiError } from '@/core/api';
import { createQueryClient } from '@/core/query';
import { clearMessages, getMessages } from '@/core/ui';
import { CommandDialog } from './CommandDialog';
import { reasonProblem } from './reason';
import { commandFingerprint, useCommand, type CommandSpec } from './useCommand';

const apiError = (status: number, code: string, message: string) =>
  new ApiError({ status, code, message });

function setup(send: CommandSpec<{ reason: string }, string>['send']) {
  const globalErrors: string[] = [];
  const client = createQueryClient({ notifyError: (text) => globalErrors.push(text) });
  const invalidated: unknown[] = [];
  const spy = vi.spyOn(client, 'invalidateQueries').mockImplementation(async (filters) => {
    invalidated.push(filters?.queryKey);
  });
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>{children}</QueryClientProvider>
  );
  const { result } = renderHook(
    () =>
      useCommand({
        send,
        invalidates: [['orders'], ['dispatch']],
        conflict: { codes: ['ORDER_VERSION_CONFLICT'], reread: [['orders', 'detail', 'o1']] },
        failureText: '操作失败',
      }),
    { wrapper },
  );
  return { result, globalErrors, invalidated, spy, client: client as QueryClient };
}

afterEach(() => clearMessages());

describe('useCommand', () => {
  it('keeps the key while the same body is retried and takes a new one for another body', async () => {
    const send = vi.fn(async () => {
      throw apiError(500, 'HTTP_500', '服务暂时不可用，请稍后重试');
    });
    const { result } = setup(send);
    await act(() => result.current.submit({ reason: '理由一二三' }));
    await act(() => result.current.submit({ reason: '理由一二三' }));
    await act(() => result.current.submit({ reason: '理由四五六' }));
    const keys = send.mock.calls.map((call) => (call as unknown[])[1]);
    expect(keys[0]).toBe(keys[1]);
    expect(keys[2]).not.toBe(keys[0]);
    // Never retried: one request per submit.
    expect(send).toHaveBeenCalledTimes(3);
  });

  it('recognises the same target and body whatever order its members were written in', async () => {
    const send = vi.fn(async (_input: { id: string; body: Record<string, unknown> }) => {
      throw apiError(0, 'NETWORK_ERROR', '网络连接失败');
    });
    const client = createQueryClient({ notifyError: () => undefined });
    const { result } = renderHook(() => useCommand({ send, failureText: '操作失败' }), {
      wrapper: ({ children }: { children: ReactNode }) => (
        <QueryClientProvider client={client}>{children}</QueryClientProvider>
      ),
    });
    const submissions = [
      { id: 'a1', body: { reason: '理由一二三', expectedVersion: 2 } },
      { body: { expectedVersion: 2, reason: '理由一二三' }, id: 'a1' },
      { id: 'a2', body: { reason: '理由一二三', expectedVersion: 2 } },
      { id: 'a2', body: { reason: '理由一二三', expectedVersion: 3 } },
    ];
    for (const input of submissions) await act(() => result.current.submit(input));
    const keys = send.mock.calls.map((call) => (call as unknown[])[1]);
    expect(keys[1]).toBe(keys[0]);
    expect(new Set(keys).size).toBe(3);
  });

  it.each([
    { a: { b: 1, a: [2, { d: 1, c: 2 }] }, b: { a: [2, { c: 2, d: 1 }], b: 1 }, same: true },
    { a: { list: [1, 2] }, b: { list: [2, 1] }, same: false },
    { a: { rating: 4 }, b: { rating: '4' }, same: false },
    { a: { content: undefined, rating: 4 }, b: { rating: 4 }, same: true },
  ])('fingerprints $a and $b alike: $same', ({ a, b, same }) => {
    expect(commandFingerprint(a) === commandFingerprint(b)).toBe(same);
  });

  it('warns of a conflict when the screen names it a warning and lets the dialog go on', async () => {
    const onConflict = vi.fn();
    const client = createQueryClient({ notifyError: () => undefined });
    const { result } = renderHook(
      () =>
        useCommand({
          send: async (_input: { id: string }) => {
            throw apiError(409, 'ORDER_VERSION_CONFLICT', '评价版本已变化，请刷新后重试');
          },
          conflict: {
            codes: ['ORDER_VERSION_CONFLICT'],
            reread: [['reviews']],
            text: '评价版本已变化，列表已刷新，请重新确认',
            tone: 'warning',
            onConflict,
          },
          failureText: '评价处理失败',
        }),
      {
        wrapper: ({ children }: { children: ReactNode }) => (
          <QueryClientProvider client={client}>{children}</QueryClientProvider>
        ),
      },
    );
    await act(() => result.current.submit({ id: 'r1' }));
    expect(getMessages().map((m) => [m.type, m.text])).toEqual([
      ['warning', '评价版本已变化，列表已刷新，请重新确认'],
    ]);
    expect(onConflict).toHaveBeenCalledWith({ id: 'r1' }, 'ORDER_VERSION_CONFLICT');
  });

  it.each([
    { code: 'ORDER_STATE_CONFLICT', status: 409, shown: ['warning', '状态已变化'] },
    { code: 'ORDER_VERSION_CONFLICT', status: 409, shown: ['warning', '版本已变化'] },
    { code: 'ADMIN_DUTY_CONFLICT', status: 403, shown: ['error', '职责隔离校验未通过：已初验'] },
    { code: 'HTTP_500', status: 500, shown: ['error', '服务异常'] },
  ])('words $code by its own rule', async ({ code, status, shown }) => {
    const client = createQueryClient({ notifyError: () => undefined });
    const { result } = renderHook(
      () =>
        useCommand({
          send: async (_input: { id: string }) => {
            throw apiError(status, code, status === 403 ? '已初验' : '服务异常');
          },
          conflict: {
            reread: [],
            text: (c) => (c === 'ORDER_STATE_CONFLICT' ? '状态已变化' : '版本已变化'),
            tone: 'warning',
          },
          failureMessage: (error, own) =>
            isApiError(error) && error.status === 403 ? `职责隔离校验未通过：${own}` : undefined,
          failureText: '失败',
        }),
      {
        wrapper: ({ children }: { children: ReactNode }) => (
          <QueryClientProvider client={client}>{children}</QueryClientProvider>
        ),
      },
    );
    await act(() => result.current.submit({ id: 'r1' }));
    expect(getMessages().map((m) => [m.type, m.text])).toEqual([shown]);
  });

  it('starts a new submission after a success', async () => {
    const send = vi.fn(async () => 'ok');
    const { result } = setup(send);
    await act(() => result.current.submit({ reason: '理由一二三' }));
    await act(() => result.current.submit({ reason: '理由一二三' }));
    const keys = send.mock.calls.map((call) => (call as unknown[])[1]);
    expect(keys[0]).not.toBe(keys[1]);
  });

  it.each([
    {
      name: 'a 409 re-reads the record and shows the text once',
      error: apiError(409, 'HTTP_409', '数据状态已发生变化，请刷新后重试'),
      shown: ['数据状态已发生变化，请刷新后重试'],
      invalidated: [['orders', 'detail', 'o1'], ['orders'], ['dispatch']],
    },
    {
      name: 'a named conflict code re-reads the record',
      error: apiError(422, 'ORDER_VERSION_CONFLICT', '订单版本已变化'),
      shown: ['订单版本已变化'],
      invalidated: [['orders', 'detail', 'o1'], ['orders'], ['dispatch']],
    },
    {
      name: 'another failure shows its message and marks nothing stale',
      error: apiError(422, 'VALIDATION_FAILED', ''),
      shown: ['操作失败'],
      invalidated: [],
    },
    {
      name: 'a 401 shows nothing',
      error: apiError(401, 'HTTP_401', '登录状态已失效，请重新登录'),
      shown: [],
      invalidated: [],
    },
    {
      name: 'a cancel shows nothing',
      error: apiError(0, 'REQUEST_ABORTED', '请求已取消'),
      shown: [],
      invalidated: [],
    },
  ])('$name', async ({ error, shown, invalidated }) => {
    const send = vi.fn(async () => {
      throw error;
    });
    const harness = setup(send);
    const outcome = await act(() => harness.result.current.submit({ reason: '理由一二三' }));
    expect(outcome).toBeUndefined();
    expect(getMessages().map((m) => m.text)).toEqual(shown);
    expect(harness.globalErrors).toEqual([]);
    expect(harness.invalidated).toEqual(invalidated);
  });

  it('marks the named families stale after a success', async () => {
    const harness = setup(async () => 'ok');
    const outcome = await act(() => harness.result.current.submit({ reason: '理由一二三' }));
    expect(outcome).toBe('ok');
    expect(harness.invalidated).toEqual([['orders'], ['dispatch']]);
  });
});

describe('reasonProblem', () => {
  it.each([
    { text: '   ', problem: 'blank' },
    { text: '  一二三四  ', problem: 'short' },
    { text: '  一二三四五  ', problem: null },
    { text: '字'.repeat(3000), problem: null },
    { text: '字'.repeat(3001), problem: 'long' },
  ])('"$text" (trimmed) → $problem', ({ text, problem }) => {
    expect(reasonProblem(text)).toBe(problem);
  });

  it('takes the bounds of each use', () => {
    expect(reasonProblem('一', 1, 500)).toBeNull();
    expect(reasonProblem('字'.repeat(501), 1, 500)).toBe('long');
  });
});

describe('CommandDialog', () => {
  const pressOn = (target: Element) =>
    userEvent.setup({ pointerEventsCheck: 0 }).pointer({ keys: '[MouseLeft]', target });
  const overlay = () => {
    const element = document.querySelector('[data-dialog-overlay]');
    if (!element) throw new Error('no overlay');
    return element;
  };

  function Dialog({ running, onClose }: { running: boolean; onClose: () => void }) {
    return (
      <CommandDialog
        open
        onClose={onClose}
        title="删除游戏"
        running={running}
        confirm={{ label: '确认删除', onConfirm: () => undefined, destructive: true }}
      >
        <p>正文</p>
      </CommandDialog>
    );
  }

  it('cannot be closed by Escape or the overlay while its request runs', async () => {
    const onClose = vi.fn();
    const { rerender } = render(<Dialog running onClose={onClose} />);
    fireEvent.keyDown(screen.getByRole('dialog', { name: '删除游戏' }), { key: 'Escape' });
    await pressOn(overlay());
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: '取消' })).toBeDisabled();
    expect(screen.getByRole('button', { name: '确认删除' })).toBeDisabled();

    rerender(<Dialog running={false} onClose={onClose} />);
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    await pressOn(overlay());
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('gives the focus back to the control that opened it', async () => {
    function Opener() {
      const [open, setOpen] = useStateHook(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>打开</button>
          <CommandDialog open={open} onClose={() => setOpen(false)} title="标题" running={false} />
        </>
      );
    }
    render(<Opener />);
    const opener = screen.getByRole('button', { name: '打开' });
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(await screen.findByRole('button', { name: '取消' }));
    await vi.waitFor(() => expect(opener).toHaveFocus());
  });
});
