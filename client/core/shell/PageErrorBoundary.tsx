import { Component, type ErrorInfo, type ReactNode } from 'react';
import { logDiagnostic } from '@/core/diagnostics';

interface State {
  error: Error | null;
  attempt: number;
}

/** Keeps a failing screen inside its own area; the rest of the window keeps working. */
export class PageErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null, attempt: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    logDiagnostic('render', error, info.componentStack);
  }

  override render() {
    const { error, attempt } = this.state;
    if (!error)
      return (
        <div key={attempt} className="h-full">
          {this.props.children}
        </div>
      );
    return (
      <div
        role="alert"
        className="flex h-full flex-col items-center justify-center gap-2 p-10 text-center"
      >
        <p className="text-base font-semibold text-slate-900 dark:text-slate-100">
          当前页面无法显示
        </p>
        <p className="text-sm text-slate-500 dark:text-slate-400">
          页面运行时发生异常，主窗口和其他菜单仍可继续使用。
        </p>
        <pre className="max-w-full overflow-auto whitespace-pre-wrap text-xs text-red-600 dark:text-red-400">
          {error.message}
        </pre>
        <button
          type="button"
          onClick={() => this.setState({ error: null, attempt: attempt + 1 })}
          className="mt-2 h-8 rounded-ui bg-primary px-3 text-sm font-medium text-primary-foreground hover:bg-primary-hover"
        >
          重新加载当前页面
        </button>
      </div>
    );
  }
}
