import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { sharedDictionaries } from '@/core/dictionaries';
import { setHost } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { permissionStore, sessionStore } from '@/core/session';
import { ContentGates } from './ContentGates';

const session = { token: 't', user: { id: 1, roles: [{ code: 'strapi-super-admin' }] } };

function renderGates() {
  const host = new MemoryHostHub().window('main', { visible: true });
  setHost(host);
  render(
    <ContentGates>
      <p>工作区</p>
    </ContentGates>,
  );
  return host;
}

afterEach(() => {
  sessionStore.clear(false);
  permissionStore.reset();
  sharedDictionaries.reset();
  setHost(null);
});

describe('content gates', () => {
  it('without a session shows "正在恢复窗口…"', () => {
    renderGates();
    expect(screen.getByText('正在恢复窗口…')).toBeInTheDocument();
    expect(screen.queryByText('工作区')).not.toBeInTheDocument();
  });

  it('shows the workspace once permissions are ready and dictionaries loaded', () => {
    sessionStore.replace(session);
    permissionStore.setReady(['*']);
    sharedDictionaries.prime([], 1);
    renderGates();
    expect(screen.getByText('工作区')).toBeInTheDocument();
  });

  it('a failed permission load offers "重新加载" and "使用其他账号" with the error text', async () => {
    setHost(new MemoryHostHub().window('main', { visible: true }));
    sessionStore.replace(session);
    sharedDictionaries.prime([], 1);
    // The fake host answers no HTTP request, so the permission read fails.
    const failed = await permissionStore.load();
    expect(failed.status).toBe('error');
    renderGates();
    expect(screen.getByText('系统资源加载失败')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(failed.error ?? '');
    expect(screen.getByRole('button', { name: '重新加载' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '使用其他账号' })).toBeInTheDocument();
  });

  it.each([
    ['"正在恢复窗口…"', '正在恢复窗口…', async () => undefined],
    [
      '"系统资源加载中…"',
      '系统资源加载中…',
      async () => {
        sessionStore.replace(session);
        // The dictionaries stay unread: the fake host answers no HTTP request in time.
        permissionStore.setReady(['*']);
      },
    ],
    [
      '"系统资源加载失败"',
      '系统资源加载失败',
      async () => {
        sessionStore.replace(session);
        sharedDictionaries.prime([], 1);
        await permissionStore.load();
      },
    ],
    [
      'the workspace',
      '工作区',
      async () => {
        sessionStore.replace(session);
        permissionStore.setReady(['*']);
        sharedDictionaries.prime([], 1);
      },
    ],
  ])('a close request while %s is shown asks "关闭主窗口？"', async (_name, shown, arrange) => {
    setHost(new MemoryHostHub().window('main', { visible: true }));
    await arrange();
    const host = renderGates();
    expect(screen.getByText(shown)).toBeInTheDocument();
    act(() => host.requestClose());
    expect(await screen.findByRole('dialog', { name: '关闭主窗口？' })).toBeInTheDocument();
  });
});
