// Renders one screen with everything the main window gives it: the window's read cache (its
// real policy, failures to the global message), a memory router, the in-memory host, a session
// and the permission codes. All of it is reset when the test ends.
import type { ReactNode } from 'react';
import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createMemoryRouter, RouterProvider, type InitialEntry } from 'react-router';
import { onTestFinished } from 'vitest';
import { setHost } from '@/core/host';
import { MemoryHostHub, type MemoryHost } from '@/core/host/memoryHost';
import { createQueryClient } from '@/core/query';
import { permissionStore, sessionStore, type AdminUser } from '@/core/session';
import { clearMessages, message } from '@/core/ui';

export const TEST_USER: AdminUser = {
  id: 1,
  email: 'operator@krov.local',
  firstname: '测试',
  lastname: '账号',
  roles: [{ code: 'operator', name: '运营' }],
};

export interface RenderScreenOptions {
  /** The route pattern the screen is mounted on ("/order-operations/orders/:orderId"). */
  path: string;
  /** Where the window opens: the path itself unless another address or navigation state. */
  at?: InitialEntry;
  /** Other routes the screen may send the operator to. */
  routes?: readonly { path: string; element: ReactNode }[];
  /** The operator's permission codes; "loading" leaves them loading. */
  permissions?: readonly string[] | 'loading';
  user?: AdminUser;
}

export interface RenderedScreen extends ReturnType<typeof render> {
  user: ReturnType<typeof userEvent.setup>;
  client: QueryClient;
  host: MemoryHost;
  hub: MemoryHostHub;
  /** The address the memory router is at now. */
  location: () => { pathname: string; search: string; state: unknown };
}

export function renderScreen(screen: ReactNode, options: RenderScreenOptions): RenderedScreen {
  const hub = new MemoryHostHub();
  const host = hub.window('main', { visible: true, focused: true });
  setHost(host);
  sessionStore.establish('test-token', options.user ?? TEST_USER);
  if (options.permissions !== 'loading') permissionStore.setReady(options.permissions ?? []);

  const client = createQueryClient({ notifyError: (text) => message.error(text) });
  const router = createMemoryRouter(
    [
      { path: options.path, element: screen },
      ...(options.routes ?? []).map((route) => ({ ...route })),
    ],
    { initialEntries: [options.at ?? options.path] },
  );
  const rendered = render(
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>,
  );

  onTestFinished(() => {
    rendered.unmount();
    router.dispose();
    client.clear();
    permissionStore.reset();
    sessionStore.clear();
    clearMessages();
    setHost(null);
  });

  return {
    ...rendered,
    user: userEvent.setup({ delay: null }),
    client,
    host,
    hub,
    location: () => router.state.location,
  };
}
