import type { MouseEvent as ReactMouseEvent } from 'react';
import { getHost } from '@/core/host';

const INTERACTIVE =
  'input, button, textarea, select, a, label, [role="combobox"], [role="button"], [contenteditable=""], [contenteditable="true"]';

/** Primary-button press on a frameless window's own title area starts moving the window. */
export function dragWindowFrom(event: ReactMouseEvent<HTMLElement>): void {
  if (event.button !== 0) return;
  const target = event.target as Element | null;
  if (target?.closest(INTERACTIVE)) return;
  getHost()
    .window()
    .startDragging()
    .catch(() => undefined);
}
