import { createHashRouter, Navigate, Outlet, type RouteObject } from 'react-router';
import { WindowsJumpList } from '@/core/jumpList';
import { RealtimeChannel } from '@/core/realtime';
import { ContentGates } from './ContentGates';
import { lazyScreen, ScreenFrame, type ScreenLoader } from './ScreenFrame';
import { HOME_PATH, REDIRECTS, ROUTES, type RoutePath } from './routeTable';
import { Shell } from './Shell';

function GatedShell() {
  return (
    <ContentGates>
      <RealtimeChannel />
      <Shell />
    </ContentGates>
  );
}

/** The code of each built screen, by its path; the app supplies it so the core stays apart. */
export type ScreenTable = Partial<Record<RoutePath, ScreenLoader>>;

export function mainWindowRoutes(screens: ScreenTable): RouteObject[] {
  const screenOf = new Map(Object.entries(screens));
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
            element: (
              <ScreenFrame
                route={route}
                Screen={lazyScreen({ ...route, screen: screenOf.get(route.path) })}
              />
            ),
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

export const createMainWindowRouter = (screens: ScreenTable) =>
  createHashRouter(mainWindowRoutes(screens));
