import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setDiagnosticSink, type DiagnosticSink } from '../../diagnostics/log';
import { setHost, type Host } from '../../host';
import { clearMessages, getMessages } from '../message/messageStore';
import { COPY_FAILED_TEXT, CopyButton } from './CopyButton';

describe('copy button', () => {
  const clipboardWriteText = vi.fn<(text: string) => Promise<void>>();
  let previousSink: DiagnosticSink;
  beforeEach(() => {
    clipboardWriteText.mockReset();
    setHost({ clipboardWriteText } as unknown as Host);
    previousSink = setDiagnosticSink(() => undefined);
  });
  afterEach(() => {
    setHost(null);
    setDiagnosticSink(previousSink);
    clearMessages();
  });

  it('copies the text and says "<label>已复制"', async () => {
    clipboardWriteText.mockResolvedValue(undefined);
    const user = userEvent.setup({ delay: null });
    render(<CopyButton text="KR202612150001" label="订单编号" />);
    await user.click(screen.getByRole('button', { name: '复制订单编号' }));
    expect(clipboardWriteText).toHaveBeenCalledWith('KR202612150001');
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'success', text: '订单编号已复制' }),
    ]);
  });

  it('reports a refused clipboard as an error, not as copied', async () => {
    clipboardWriteText.mockRejectedValue(new Error('denied'));
    const user = userEvent.setup({ delay: null });
    render(<CopyButton text="x" label="请求 ID" />);
    await user.click(screen.getByRole('button', { name: '复制请求 ID' }));
    expect(getMessages()).toEqual([
      expect.objectContaining({ type: 'error', text: COPY_FAILED_TEXT }),
    ]);
  });
});
