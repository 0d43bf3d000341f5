import { createHashRouter, Navigate, Outlet, type RouteObject } from 'react-router';
import { WindowsJumpList } from '@/core/jumpList';
import { RealtimeChannel } from '@/core/realtime';
import { ContentGates } from './ContentGates';
import { lazyScreen, ScreenFrame } from './ScreenFrame';
import { HOME_PATH, REDIRECTS, ROUTES } from './routeTable';
import { Shell } from './Shell';

function GatedShell() {
  return (
    <ContentGates>
      <RealtimeChannel />
      <Shell />
    </ContentGates>
  );
}

export function mainWindowRoutes(): RouteObject[] {
  return [
    {
      element: (
        <>
          <WindowsJumpList />
          <Outlet />
        </>
      ),
      children: [
        {
          element: <GatedShell />,
          children: ROUTES.map((route) => ({
            path: route.path,
            element: <ScreenFrame route={route} Screen={lazyScreen(route)} />,
          })),
        },
        ...REDIRECTS.map((redirect) => ({
          path: redirect.path,
          element: <Navigate to={redirect.to} replace />,
        })),
        { path: '*', element: <Navigate to={HOME_PATH} replace /> },
      ],
    },
  ];
}

export const createMainWindowRouter = () => createHashRouter(mainWindowRoutes());
