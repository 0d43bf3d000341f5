export const DEVICE_ID_KEY = 'krov-admin-device-id';

/** A random id for this device, created on first use and then reused. */
export function deviceId(storage: Storage = localStorage): string {
  let id: string | null = null;
  try {
    id = storage.getItem(DEVICE_ID_KEY);
  } catch {
    id = null;
  }
  if (id && id.trim()) return id;
  const fresh = crypto.randomUUID();
  try {
    storage.setItem(DEVICE_ID_KEY, fresh);
  } catch {
    // Storage refused: the id still serves this window's lifetime.
  }
  return fresh;
}
