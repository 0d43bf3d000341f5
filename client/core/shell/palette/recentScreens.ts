// The screens an admin opened last, newest first, kept on this device per admin.
export const RECENT_SCREENS_KEY_PREFIX = 'krov-admin-recent-screens-v1:';
export const RECENT_SCREENS_LIMIT = 8;

const keyOf = (adminId: string | number) => `${RECENT_SCREENS_KEY_PREFIX}${adminId}`;

export function readRecentScreens(storage: Storage, adminId: string | number): string[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(keyOf(adminId)) ?? '[]');
    if (!Array.isArray(value)) return [];
    return value
      .filter((path): path is string => typeof path === 'string' && path.startsWith('/'))
      .slice(0, RECENT_SCREENS_LIMIT);
  } catch {
    return [];
  }
}

/** The list after a visit to `path`: it moves to the front. */
export function withVisit(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((p) => p !== path)].slice(0, RECENT_SCREENS_LIMIT);
}

/** Moves `path` to the front; storage failures (quota, private mode) only lose the list. */
export function rememberScreen(storage: Storage, adminId: string | number, path: string): void {
  const list = withVisit(readRecentScreens(storage, adminId), path);
  try {
    storage.setItem(keyOf(adminId), JSON.stringify(list));
  } catch {
    // Nothing else depends on the list.
  }
}
