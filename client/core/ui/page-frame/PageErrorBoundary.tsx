import { CircleAlert, LoaderCircle } from 'lucide-react';
import { Component, Fragment, type ErrorInfo, type ReactNode } from 'react';
import { logDiagnostic } from '../../diagnostics/log';
import { Button } from '../button';
import { mutedText } from '../tokens';

export const PAGE_ERROR_TITLE = '当前页面无法显示';
export const PAGE_ERROR_TEXT = '页面运行时发生异常，主窗口和其他菜单仍可继续使用。';
export const PAGE_RELOAD_TEXT = '重新加载当前页面';
export const PAGE_LOADING_TEXT = '页面加载中…';

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export interface PageErrorBoundaryProps {
  children: ReactNode;
  /** A change (such as the route) leaves the error state and draws the new screen. */
  resetKey?: string;
}

interface State {
  error: unknown;
  failed: boolean;
  /** The reset key the current drawing belongs to. */
  shownKey: string | undefined;
  attempt: number;
}

/** Keeps a screen's drawing failure inside its own area; the rest of the window keeps working. */
export class PageErrorBoundary extends Component<PageErrorBoundaryProps, State> {
  constructor(props: PageErrorBoundaryProps) {
    super(props);
    this.state = { error: null, failed: false, shownKey: props.resetKey, attempt: 0 };
  }

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, failed: true };
  }

  static getDerivedStateFromProps(
    props: PageErrorBoundaryProps,
    state: State,
  ): Partial<State> | null {
    if (props.resetKey === state.shownKey) return null;
    return { shownKey: props.resetKey, failed: false, error: null };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    logDiagnostic('render', error, info.componentStack);
  }

  private reload = () => {
    this.setState((state) => ({ failed: false, error: null, attempt: state.attempt + 1 }));
  };

  override render() {
    if (this.state.failed) {
      return (
        <div
          role="alert"
          className="flex h-full min-h-[240px] flex-col items-center justify-center gap-3 p-6 text-center"
        >
          <CircleAlert aria-hidden className="h-8 w-8 text-red-500" />
          <h2 className="text-base font-semibold text-slate-800 dark:text-slate-100">
            {PAGE_ERROR_TITLE}
          </h2>
          <p className={`max-w-md text-sm ${mutedText}`}>{PAGE_ERROR_TEXT}</p>
          <pre className="max-w-xl whitespace-pre-wrap break-words rounded bg-slate-100 px-3 py-2 text-left text-xs text-slate-700 dark:bg-slate-800 dark:text-slate-200">
            {errorText(this.state.error)}
          </pre>
          <Button variant="primary" onClick={this.reload}>
            {PAGE_RELOAD_TEXT}
          </Button>
        </div>
      );
    }
    // A new key draws the screen afresh after "reload".
    return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
  }
}

/** Shown in a screen's area while the screen is being prepared. */
export function PageLoading() {
  return (
    <div
      role="status"
      className={`flex h-full min-h-[160px] items-center justify-center gap-2 text-sm ${mutedText}`}
    >
      <LoaderCircle aria-hidden className="h-4 w-4 animate-spin" />
      {PAGE_LOADING_TEXT}
    </div>
  );
}
