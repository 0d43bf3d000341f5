// Shared class lists of the console's controls. The shell may set --krov-accent (the theme
// colour) and --krov-radius on <html>; without them the controls fall back to emerald and 6 px.

export const accentText = 'text-[var(--krov-accent,#059669)]';
export const accentBg = 'bg-[var(--krov-accent,#059669)]';
export const accentBorder = 'border-[var(--krov-accent,#059669)]';
export const radius = 'rounded-[var(--krov-radius,6px)]';
export const focusRing =
  'outline-none focus-visible:ring-2 focus-visible:ring-[var(--krov-accent,#059669)]/60 focus-visible:ring-offset-1 dark:focus-visible:ring-offset-slate-900';

export const fieldSurface = `${radius} border border-slate-300 bg-white text-slate-900 dark:border-slate-600 dark:bg-slate-900 dark:text-slate-100`;
export const popupSurface = `${radius} border border-slate-200 bg-white text-slate-900 shadow-lg dark:border-slate-700 dark:bg-slate-900 dark:text-slate-100`;
export const mutedText = 'text-slate-500 dark:text-slate-400';

/**
 * The console's one stacking order: menus under dialogs, a question asked from inside a dialog
 * over that dialog, pop-ups (select lists, date pickers) over the dialog that opened them,
 * messages over everything.
 */
export const layer = {
  menu: 'z-[70]',
  overlay: 'z-[80]',
  dialog: 'z-[90]',
  stackedOverlay: 'z-[91]',
  stackedDialog: 'z-[92]',
  popup: 'z-[95]',
  message: 'z-[100]',
} as const;
