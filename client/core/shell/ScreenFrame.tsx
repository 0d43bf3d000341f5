import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { Construction } from 'lucide-react';
import { usePermissions, useSession } from '@/core/session';
import { allowed } from './access';
import { routeTitle, type RouteEntry } from './routeTable';
import { PageErrorBoundary, PageLoading } from '@/core/ui';

/** Shown in place of a screen whose issue has not landed yet. */
function NotOpenScreen({ title }: { title: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 p-10 text-center">
      <Construction className="h-8 w-8 text-slate-400" aria-hidden />
      <h1 className="text-base font-semibold text-slate-800 dark:text-slate-100">{title}</h1>
      <p className="text-sm text-slate-500 dark:text-slate-400">该页面尚未开放</p>
    </div>
  );
}

export type ScreenModule = { default: ComponentType };
export type ScreenLoader = () => Promise<ScreenModule>;

/** A route with the code of its screen; absent while the screen is not open yet. */
export type ScreenRoute = RouteEntry & { screen?: ScreenLoader };

/** The lazily loaded component of each built screen, created once per route. */
export function lazyScreen(route: ScreenRoute): LazyExoticComponent<ComponentType> | null {
  return route.screen ? lazy(route.screen) : null;
}

/** One route's screen: shown only when the operator may open it, inside the page error frame. */
export function ScreenFrame({
  route,
  Screen,
}: {
  route: RouteEntry;
  Screen: LazyExoticComponent<ComponentType> | null;
}) {
  const permissions = usePermissions();
  const session = useSession();
  if (!allowed(route, permissions, session?.user)) return null;
  // One boundary per route: a screen whose code is still loading shows the loading state at
  // once instead of leaving the previous screen mounted under the new address.
  return (
    <PageErrorBoundary key={route.path} resetKey={route.path}>
      {Screen ? (
        <Suspense fallback={<PageLoading />}>
          <Screen />
        </Suspense>
      ) : (
        <NotOpenScreen title={routeTitle(route)} />
      )}
    </PageErrorBoundary>
  );
}
