export type CloseBehavior = 'minimize' | 'exit';

export const CLOSE_BEHAVIOR_KEY = 'krov-admin-main-window-close-behavior';

export function readCloseBehavior(storage: Storage = localStorage): CloseBehavior {
  try {
    return storage.getItem(CLOSE_BEHAVIOR_KEY) === 'minimize' ? 'minimize' : 'exit';
  } catch {
    return 'exit';
  }
}

export function storeCloseBehavior(value: CloseBehavior, storage: Storage = localStorage): void {
  try {
    storage.setItem(CLOSE_BEHAVIOR_KEY, value);
  } catch {
    // Not remembered; the choice still applies now.
  }
}
