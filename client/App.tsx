import { createHashRouter, Navigate, RouterProvider } from 'react-router';
import { useEffect, useState } from 'react';
import { getHost } from './core/host';

function VersionLine() {
  const [version, setVersion] = useState<string>('');
  useEffect(() => {
    getHost()
      .app()
      .then((info) => setVersion(info.version))
      .catch(() => setVersion(''));
  }, []);
  return <p className="text-sm text-slate-500">版本 {version}</p>;
}

function LoginPlaceholder() {
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-xl font-semibold">岚澈电竞管理后台</h1>
      <VersionLine />
    </main>
  );
}

function HomePlaceholder() {
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2">
      <h1 className="text-xl font-semibold">首页</h1>
      <VersionLine />
    </main>
  );
}

const fallback = () => (getHost().label === 'main' ? '/home' : '/login');

const router = createHashRouter([
  { path: '/login', element: <LoginPlaceholder /> },
  { path: '/home', element: <HomePlaceholder /> },
  { path: '*', element: <Navigate to={fallback()} replace /> },
]);

export function App() {
  return <RouterProvider router={router} />;
}
