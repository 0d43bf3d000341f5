// Per-device look of both windows: appearance, accent colour and corner radius.
import { getHost } from '@/core/host';

export type Appearance = 'system' | 'light' | 'dark';
export type ThemeColor = 'neutral' | 'blue' | 'violet' | 'emerald' | 'orange' | 'rose';
export type ThemeRadius = 'none' | 'small' | 'medium' | 'large';

export interface ThemeSettings {
  appearance: Appearance;
  color: ThemeColor;
  radius: ThemeRadius;
}

export const THEME_STORAGE_KEY = 'krov-admin-theme';
/** Sent to every window so a change shows at once in both. */
export const THEME_CHANGED_EVENT = 'krov:admin-theme-changed';

export const APPEARANCES: readonly { value: Appearance; label: string }[] = [
  { value: 'system', label: '跟随系统' },
  { value: 'light', label: '明亮模式' },
  { value: 'dark', label: '暗色模式' },
];

export const THEME_COLORS: readonly { value: ThemeColor; label: string; swatch: string }[] = [
  { value: 'neutral', label: '中性黑', swatch: '#27272a' },
  { value: 'blue', label: '海洋蓝', swatch: '#2563eb' },
  { value: 'violet', label: '电竞紫', swatch: '#7c3aed' },
  { value: 'emerald', label: '翡翠绿', swatch: '#059669' },
  { value: 'orange', label: '活力橙', swatch: '#ea580c' },
  { value: 'rose', label: '玫瑰红', swatch: '#e11d48' },
];

export const THEME_RADII: readonly { value: ThemeRadius; label: string; css: string }[] = [
  { value: 'none', label: '直角', css: '0px' },
  { value: 'small', label: '小圆角', css: '4px' },
  { value: 'medium', label: '中圆角', css: '8px' },
  { value: 'large', label: '大圆角', css: '14px' },
];

export const DEFAULT_THEME: ThemeSettings = {
  appearance: 'system',
  color: 'emerald',
  radius: 'medium',
};

function pick<T extends string>(value: unknown, allowed: readonly { value: T }[], fallback: T): T {
  return allowed.some((option) => option.value === value) ? (value as T) : fallback;
}

/** Unknown or missing fields fall back one by one; unreadable text gives all defaults. */
export function parseTheme(text: string | null): ThemeSettings {
  if (text === null) return { ...DEFAULT_THEME };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ...DEFAULT_THEME };
  }
  const record =
    value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return {
    appearance: pick(record.appearance, APPEARANCES, DEFAULT_THEME.appearance),
    color: pick(record.color, THEME_COLORS, DEFAULT_THEME.color),
    radius: pick(record.radius, THEME_RADII, DEFAULT_THEME.radius),
  };
}

export function readTheme(storage: Storage = localStorage): ThemeSettings {
  try {
    return parseTheme(storage.getItem(THEME_STORAGE_KEY));
  } catch {
    return { ...DEFAULT_THEME };
  }
}

export function usesDark(settings: ThemeSettings, systemPrefersDark: boolean): boolean {
  return settings.appearance === 'dark' || (settings.appearance === 'system' && systemPrefersDark);
}

function systemDarkQuery(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-color-scheme: dark)')
    : null;
}

let applied: ThemeSettings = { ...DEFAULT_THEME };

/** Puts the settings on the document: the `dark` class, the accent and the radius. */
export function applyTheme(settings: ThemeSettings, root: HTMLElement = document.documentElement) {
  applied = settings;
  const dark = usesDark(settings, systemDarkQuery()?.matches ?? false);
  root.classList.toggle('dark', dark);
  root.style.colorScheme = dark ? 'dark' : 'light';
  root.dataset.krovColor = settings.color;
  root.dataset.krovRadius = settings.radius;
  root.style.setProperty(
    '--krov-radius',
    THEME_RADII.find((r) => r.value === settings.radius)?.css ?? '8px',
  );
}

/** Stores a change (null: back to the defaults) and applies it in every window. */
export async function changeTheme(settings: ThemeSettings | null): Promise<void> {
  try {
    if (settings) localStorage.setItem(THEME_STORAGE_KEY, JSON.stringify(settings));
    else localStorage.removeItem(THEME_STORAGE_KEY);
  } catch {
    // Storage refused: still applied for this session.
  }
  const next = settings ?? { ...DEFAULT_THEME };
  applyTheme(next);
  await getHost().emit(THEME_CHANGED_EVENT, next);
}

export function currentTheme(): ThemeSettings {
  return applied;
}

/** Applies the stored theme, then follows other windows and the system preference. */
export function startTheme(): () => void {
  applyTheme(readTheme());
  const unlisten = getHost().listen<unknown>(THEME_CHANGED_EVENT, (payload) => {
    applyTheme(parseTheme(JSON.stringify(payload ?? null)));
  });
  const query = systemDarkQuery();
  const follow = () => applyTheme(applied);
  query?.addEventListener('change', follow);
  return () => {
    unlisten();
    query?.removeEventListener('change', follow);
  };
}
