import { act, render, screen } from '@testing-library/react';
import type { ComponentType } from 'react';
import { createHashRouter, Navigate, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, onTestFinished } from 'vitest';
import { lazyScreen, ScreenFrame, type ScreenRoute } from './ScreenFrame';

type Module = { default: ComponentType };

async function openHash(path: string) {
  await act(async () => {
    window.location.hash = `#${path}`;
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

function routes(entries: ScreenRoute[]) {
  return entries.map((route) => ({
    path: route.path,
    element: <ScreenFrame route={route} Screen={lazyScreen(route)} />,
  }));
}

afterEach(() => {
  window.location.hash = '';
});

describe('screen frame', () => {
  it('redirects again when a redirecting screen is reopened while the target still loads', async () => {
    let loadPending: (module: Module) => void = () => undefined;
    window.location.hash = '#/home';
    const router = createHashRouter(
      routes([
        { path: '/home', screen: () => Promise.resolve({ default: () => <p>首页</p> }) },
        {
          path: '/orders',
          screen: () => Promise.resolve({ default: () => <Navigate to="/pending" replace /> }),
        },
        {
          path: '/pending',
          screen: () =>
            new Promise<Module>((resolve) => {
              loadPending = resolve;
            }),
        },
      ]),
    );
    const view = render(<RouterProvider router={router} />);
    onTestFinished(() => {
      view.unmount();
      router.dispose();
    });
    expect(await screen.findByText('首页')).toBeInTheDocument();

    await openHash('/orders');
    expect(router.state.location.pathname).toBe('/pending');
    // Opened again from outside (the same history key) before the pending screen's code came.
    await openHash('/orders');
    await act(async () => {
      loadPending({ default: () => <p>待派单</p> });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });

    expect(await screen.findByText('待派单')).toBeInTheDocument();
    expect(router.state.location.pathname).toBe('/pending');
    expect(window.location.hash).toBe('#/pending');
  });
});
