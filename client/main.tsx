import { StrictMode, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { installHost } from './core/host';
import type { WebKitHost } from './core/host/webkitHost';
import './styles.css';

let reported = false;

/** Marks the first render, for tests waiting on the page and the start-up figures. */
function FirstRender({ host }: { host: WebKitHost }) {
  useEffect(() => {
    if (reported) return;
    reported = true;
    document.documentElement.dataset.krovReady = '1';
    document.documentElement.dataset.krovFirstRenderMs = performance.now().toFixed(1);
    host.reportReady().catch(() => undefined);
  }, [host]);
  return null;
}

const root = document.getElementById('root');
if (root) {
  let host: WebKitHost | null = null;
  try {
    host = installHost();
  } catch (error) {
    root.textContent = error instanceof Error ? error.message : String(error);
  }
  if (host) {
    createRoot(root).render(
      <StrictMode>
        <App />
        <FirstRender host={host} />
      </StrictMode>,
    );
  }
}
