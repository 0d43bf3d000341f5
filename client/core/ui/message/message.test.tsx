import { act, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearMessages, getMessages, message, showMessage, type MessageType } from './messageStore';
import { MessageViewport } from './MessageViewport';

const texts = () => getMessages().map((m) => m.text);

describe('messages', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    clearMessages();
    vi.useRealTimers();
  });

  it.each<[MessageType, number]>([
    ['success', 3200],
    ['warning', 3200],
    ['info', 3200],
    ['error', 4500],
  ])('%s stays exactly %i ms', (type, duration) => {
    showMessage(type, 'saved');
    vi.advanceTimersByTime(duration - 1);
    expect(texts()).toEqual(['saved']);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual([]);
  });

  it('keeps a message with duration 0 until it is closed', () => {
    const id = message.warning('stays', { duration: 0 });
    vi.advanceTimersByTime(60_000);
    expect(texts()).toEqual(['stays']);
    message.close(id);
    expect(texts()).toEqual([]);
  });

  it('honours a custom duration', () => {
    message.info('short', { duration: 1000 });
    vi.advanceTimersByTime(1000);
    expect(texts()).toEqual([]);
  });

  it('shows at most the four newest; a fifth pushes out the oldest', () => {
    for (const n of [1, 2, 3, 4, 5]) message.info(`m${n}`, { duration: 0 });
    expect(texts()).toEqual(['m2', 'm3', 'm4', 'm5']);
  });

  it('replace removes every shown message first, and their timers cannot touch the new one', () => {
    message.success('a');
    message.info('b', { duration: 0 });
    message.error('failed', { strategy: 'replace' });
    expect(texts()).toEqual(['failed']);
    vi.advanceTimersByTime(3200);
    expect(texts()).toEqual(['failed']);
    vi.advanceTimersByTime(1300);
    expect(texts()).toEqual([]);
  });

  it('announces errors as alerts, the rest as status, each with a close button', () => {
    render(<MessageViewport />);
    act(() => {
      message.error('网络异常');
      message.success('已保存');
    });
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('网络异常');
    expect(screen.getByRole('status')).toHaveTextContent('已保存');
    act(() => within(alert).getByRole('button', { name: '关闭消息' }).click());
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('status')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(3200));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
