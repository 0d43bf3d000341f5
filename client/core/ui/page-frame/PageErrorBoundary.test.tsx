import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setDiagnosticSink, type DiagnosticSink } from '../../diagnostics/log';
import { PageErrorBoundary, PageLoading } from './PageErrorBoundary';

let broken = true;
function Screen() {
  if (broken) throw new Error('rows is undefined');
  return <p>订单列表</p>;
}

describe('page error frame', () => {
  const logged = vi.fn<DiagnosticSink>();
  let previous: DiagnosticSink;
  beforeEach(() => {
    broken = true;
    logged.mockReset();
    previous = setDiagnosticSink(logged);
    // React reports caught render errors on the console as well; keep the output readable.
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
  });
  afterEach(() => {
    setDiagnosticSink(previous);
    vi.restoreAllMocks();
  });

  it('shows the failure in the screen area, logs it, and draws the screen afresh on reload', async () => {
    const user = userEvent.setup({ delay: null });
    render(
      <>
        <nav>菜单</nav>
        <PageErrorBoundary resetKey="/orders">
          <Screen />
        </PageErrorBoundary>
      </>,
    );
    const frame = screen.getByRole('alert');
    expect(frame).toHaveTextContent('当前页面无法显示');
    expect(frame).toHaveTextContent('页面运行时发生异常，主窗口和其他菜单仍可继续使用。');
    expect(frame).toHaveTextContent('rows is undefined');
    expect(screen.getByText('菜单')).toBeInTheDocument();
    expect(logged).toHaveBeenCalledWith(
      '[KROV Admin][render]',
      expect.objectContaining({ message: 'rows is undefined' }),
      expect.any(String),
    );
    broken = false;
    await user.click(screen.getByRole('button', { name: '重新加载当前页面' }));
    expect(screen.getByText('订单列表')).toBeInTheDocument();
  });

  it('leaves the error state when the route changes', () => {
    const { rerender } = render(
      <PageErrorBoundary resetKey="/a">
        <Screen />
      </PageErrorBoundary>,
    );
    expect(screen.getByRole('alert')).toBeInTheDocument();
    broken = false;
    rerender(
      <PageErrorBoundary resetKey="/b">
        <Screen />
      </PageErrorBoundary>,
    );
    expect(screen.getByText('订单列表')).toBeInTheDocument();
  });

  it('stays on the error when it re-renders with the same key', () => {
    const { rerender } = render(
      <PageErrorBoundary>
        <Screen />
      </PageErrorBoundary>,
    );
    broken = false;
    rerender(
      <PageErrorBoundary>
        <Screen />
      </PageErrorBoundary>,
    );
    expect(screen.getByRole('alert')).toBeInTheDocument();
  });

  it('has a loading frame', () => {
    render(<PageLoading />);
    expect(screen.getByRole('status')).toHaveTextContent('页面加载中…');
  });
});
