// Texts of the update control and its dialog.
import type { UpdateState } from './updateController';

/** Download progress in percent, or null while the size is unknown. */
export function progressPercent(
  state: Pick<UpdateState, 'downloadedBytes' | 'totalBytes'>,
): number | null {
  if (state.totalBytes === null || state.totalBytes <= 0) return null;
  const percent = Math.round((state.downloadedBytes / state.totalBytes) * 100);
  return Math.min(100, Math.max(0, percent));
}

/** "512 B", "1.5 KB", "12.3 MB". */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function versionText(version: string | null): string {
  return `v${version ?? '—'}`;
}

/** The header button's label while an update is offered. */
export function updateButtonLabel(state: UpdateState): string {
  switch (state.phase) {
    case 'downloading': {
      const percent = progressPercent(state);
      return percent === null ? '正在下载' : `下载 ${percent}%`;
    }
    case 'installing':
      return '正在安装';
    case 'error':
      return '重试更新';
    default:
      return '更新应用';
  }
}

export function dialogTitle(version: string): string {
  return `更新到 v${version}`;
}

/** "当前 v1.2.0，新版本发布于 …。" or "…，新版本已经可以安装。" */
export function dialogSummary(currentVersion: string | null, publishedText: string | null): string {
  const release = publishedText ? `发布于 ${publishedText}` : '已经可以安装';
  return `当前 v${currentVersion ?? '—'}，新版本${release}。`;
}

export function releaseNotes(notes: string): string {
  const trimmed = notes.trim();
  return trimmed === '' ? '本次更新未提供说明。' : trimmed;
}

export const RESTART_WARNING = '更新会立即重启应用，未保存的内容会丢失。';

/** The dialog's main button. */
export function installButtonLabel(state: UpdateState): string {
  if (state.phase === 'downloading' || state.phase === 'installing')
    return updateButtonLabel(state);
  return state.phase === 'error' ? '重试下载' : '下载并安装';
}

export interface ProgressView {
  /** Accessible name of the bar. */
  label: string;
  caption: string;
  /** Null: indeterminate. */
  percent: number | null;
  value: string;
}

/** The progress bar while downloading or installing, else null. */
export function progressView(state: UpdateState): ProgressView | null {
  if (state.phase !== 'downloading' && state.phase !== 'installing') return null;
  const percent = progressPercent(state);
  const value = percent === null ? sizeText(state.downloadedBytes) : `${percent}%`;
  if (state.phase === 'installing') {
    return { label: '正在安装更新', caption: '正在安装并准备重启', percent: null, value };
  }
  return { label: '正在下载更新', caption: '正在下载更新', percent, value };
}
