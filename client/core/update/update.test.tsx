import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo, UpdateProgress } from '@/core/host';
import { progressPercent, sizeText, updateButtonLabel } from './texts';
import { UpdateControl } from './UpdateControl';
import {
  INITIAL_UPDATE_STATE,
  UpdateController,
  type UpdateControllerDeps,
  type UpdateState,
} from './updateController';

const HOUR = 3600000;
const RELEASE: UpdateInfo = { version: '0.3.0', notes: '修复若干问题', pubDate: null };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function harness(over: Partial<UpdateControllerDeps> = {}) {
  const clock = { now: 0, visible: true };
  let progress: (p: UpdateProgress) => void = () => {};
  let finishInstall: (error?: Error) => void = () => {};
  const updater = {
    check: vi.fn(async (): Promise<UpdateInfo | null> => RELEASE),
    downloadAndInstall: vi.fn(
      (onProgress: (p: UpdateProgress) => void) =>
        new Promise<void>((resolve, reject) => {
          progress = onProgress;
          finishInstall = (error) => (error ? reject(error) : resolve());
        }),
    ),
  };
  const restart = vi.fn(async () => {});
  const controller = new UpdateController({
    updater,
    readVersion: async () => '0.2.4',
    restart,
    isVisible: () => clock.visible,
    restartAfterInstall: true,
    setTimeout: (callback, ms) => setTimeout(callback, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    now: () => clock.now,
    ...over,
  });
  return {
    controller,
    updater,
    restart,
    clock,
    state: () => controller.getState(),
    emit: (p: UpdateProgress) => progress(p),
    finish: (error?: Error) => finishInstall(error),
  };
}

describe('update texts', () => {
  it.each([
    [0, null, null],
    [50, 0, null],
    [0, 200, 0],
    [1, 200, 1],
    [333, 1000, 33],
    [999, 1000, 100],
    [1500, 1000, 100],
  ])('%i of %s bytes is %s percent', (downloadedBytes, totalBytes, percent) => {
    expect(progressPercent({ downloadedBytes, totalBytes })).toBe(percent);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [104857600, '100.0 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each<[Partial<UpdateState>, string]>([
    [{ phase: 'available' }, '更新应用'],
    [{ phase: 'downloading', downloadedBytes: 10, totalBytes: 40 }, '下载 25%'],
    [{ phase: 'downloading', downloadedBytes: 10, totalBytes: null }, '正在下载'],
    [{ phase: 'installing' }, '正在安装'],
    [{ phase: 'error' }, '重试更新'],
  ])('button in %j reads %s', (patch, label) => {
    expect(updateButtonLabel({ ...INITIAL_UPDATE_STATE, ...patch })).toBe(label);
  });
});

describe('update checks', () => {
  it('reads the version and checks automatically 1200 ms after start', async () => {
    const h = harness();
    h.controller.start();
    await vi.advanceTimersByTimeAsync(1199);
    expect(h.updater.check).not.toHaveBeenCalled();
    expect(h.state().currentVersion).toBe('0.2.4');
    await vi.advanceTimersByTimeAsync(1);
    expect(h.updater.check).toHaveBeenCalledTimes(1);
    expect(h.state()).toMatchObject({
      phase: 'available',
      availableUpdate: { version: '0.3.0', notes: '修复若干问题', publishedAt: null },
    });
  });

  it.each([
    [5 * HOUR, true, 1],
    [6 * HOUR - 1, true, 1],
    [6 * HOUR, true, 2],
    [6 * HOUR, false, 1],
  ])(
    'a focus %i ms after the last check (visible %s) makes %i checks',
    async (after, visible, checks) => {
      const h = harness();
      h.controller.start();
      await vi.advanceTimersByTimeAsync(1200);
      h.clock.now += after;
      h.clock.visible = visible;
      h.controller.focus();
      await vi.advanceTimersByTimeAsync(0);
      expect(h.updater.check).toHaveBeenCalledTimes(checks);
    },
  );

  it('skips the first automatic check while the window is hidden, then checks on focus', async () => {
    const h = harness();
    h.clock.visible = false;
    h.controller.start();
    await vi.advanceTimersByTimeAsync(1200);
    expect(h.updater.check).not.toHaveBeenCalled();
    h.clock.visible = true;
    h.controller.focus();
    expect(h.updater.check).toHaveBeenCalledTimes(1);
  });

  it('runs one check at a time', async () => {
    const h = harness();
    h.updater.check.mockImplementation(() => new Promise(() => {}));
    void h.controller.check();
    void h.controller.check();
    expect(h.updater.check).toHaveBeenCalledTimes(1);
    expect(h.state().phase).toBe('checking');
  });

  it('a failed or timed-out check keeps a release found before, silently', async () => {
    const h = harness();
    await h.controller.check();
    h.updater.check.mockRejectedValueOnce(new Error('offline'));
    await h.controller.check();
    expect(h.state()).toMatchObject({ phase: 'available', errorMessage: null });
    h.updater.check.mockImplementationOnce(() => new Promise(() => {}));
    const pending = h.controller.check();
    await vi.advanceTimersByTimeAsync(15000);
    await pending;
    expect(h.state().phase).toBe('available');
    expect(h.state().availableUpdate?.version).toBe('0.3.0');
  });

  it('a failed check without a known release is idle', async () => {
    const h = harness();
    h.updater.check.mockRejectedValueOnce(new Error('offline'));
    await h.controller.check();
    expect(h.state()).toMatchObject({ phase: 'idle', availableUpdate: null });
  });
});

describe('installing', () => {
  it('follows the progress events, installs and restarts', async () => {
    const h = harness();
    await h.controller.check();
    const done = h.controller.install();
    expect(h.state().phase).toBe('downloading');
    h.emit({ event: 'Started', contentLength: 4000 });
    h.emit({ event: 'Progress', chunkLength: 1000 });
    h.emit({ event: 'Progress', chunkLength: -5 });
    h.emit({ event: 'Progress', chunkLength: 0 });
    expect(h.state()).toMatchObject({ downloadedBytes: 1000, totalBytes: 4000 });
    h.emit({ event: 'Finished' });
    expect(h.state().phase).toBe('installing');
    h.finish();
    await done;
    expect(h.restart).toHaveBeenCalledTimes(1);
  });

  it('does not restart where the installer restarts by itself', async () => {
    const h = harness({ restartAfterInstall: false });
    await h.controller.check();
    const done = h.controller.install();
    h.finish();
    await done;
    expect(h.state().phase).toBe('installing');
    expect(h.restart).not.toHaveBeenCalled();
  });

  it('a failed download keeps the release and allows a retry', async () => {
    const h = harness();
    await h.controller.check();
    const first = h.controller.install();
    h.emit({ event: 'Started', contentLength: null });
    h.finish(new Error('signature'));
    await first;
    expect(h.state()).toMatchObject({
      phase: 'error',
      errorMessage: '应用更新失败，请检查网络、磁盘空间或稍后重试',
      availableUpdate: { version: '0.3.0' },
    });
    void h.controller.install();
    expect(h.updater.downloadAndInstall).toHaveBeenCalledTimes(2);
    expect(h.state()).toMatchObject({
      phase: 'downloading',
      downloadedBytes: 0,
      errorMessage: null,
    });
  });

  it('ignores install while no release is known', async () => {
    const h = harness();
    await h.controller.install();
    expect(h.updater.downloadAndInstall).not.toHaveBeenCalled();
  });
});

describe('UpdateControl', () => {
  async function shown(release: UpdateInfo) {
    const h = harness();
    h.updater.check.mockResolvedValue(release);
    render(<UpdateControl controller={h.controller} />);
    await act(() => vi.advanceTimersByTimeAsync(1200));
    act(() => screen.getByRole('button', { name: '更新应用' }).click());
    return h;
  }

  it('shows the version and a release without notes', async () => {
    await shown({ version: '0.3.0', notes: '  ', pubDate: null });
    expect(screen.getByText('v0.2.4')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: '更新到 v0.3.0' })).toBeInTheDocument();
    expect(screen.getByText('当前 v0.2.4，新版本已经可以安装。')).toBeInTheDocument();
    expect(screen.getByText('本次更新未提供说明。')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '稍后更新' })).toBeInTheDocument();
  });

  it('shows the downloaded size with an indeterminate bar when the size is unknown', async () => {
    const h = await shown(RELEASE);
    act(() => screen.getByRole('button', { name: '下载并安装' }).click());
    act(() => {
      h.emit({ event: 'Started', contentLength: null });
      h.emit({ event: 'Progress', chunkLength: 2048 });
    });
    const bar = screen.getByRole('progressbar', { name: '正在下载更新' });
    expect(bar).not.toHaveAttribute('aria-valuenow');
    expect(screen.getByText('2.0 KB')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '稍后更新' })).toBeNull();
    expect(screen.getAllByRole('button', { name: '正在下载' })[0]).toBeDisabled();
  });

  it('shows the error and offers "重试下载" after a failed download', async () => {
    const h = await shown(RELEASE);
    act(() => screen.getByRole('button', { name: '下载并安装' }).click());
    await act(async () => h.finish(new Error('disk full')));
    expect(screen.getByRole('alert')).toHaveTextContent(
      '应用更新失败，请检查网络、磁盘空间或稍后重试',
    );
    expect(screen.getByRole('button', { name: '重试下载' })).toBeEnabled();
  });
});
