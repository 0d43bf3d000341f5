// The account names used per API address, kept on this device (never passwords).

export const REMEMBERED_ACCOUNTS_KEY = 'krov-admin-remembered-accounts-v1';

interface StoredEntry {
  apiBaseUrl: string;
  account: string;
}

function readEntries(storage: Storage): StoredEntry[] {
  let value: unknown;
  try {
    value = JSON.parse(storage.getItem(REMEMBERED_ACCOUNTS_KEY) ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is StoredEntry =>
      entry !== null &&
      typeof entry === 'object' &&
      typeof (entry as StoredEntry).apiBaseUrl === 'string' &&
      typeof (entry as StoredEntry).account === 'string',
  );
}

/** The accounts stored for exactly this address, in stored order. */
export function readRememberedAccounts(apiBaseUrl: string, storage: Storage = localStorage) {
  return readEntries(storage)
    .filter((entry) => entry.apiBaseUrl === apiBaseUrl)
    .map((entry) => entry.account);
}

/** Replaces the accounts of one address; entries of other addresses are kept after them. */
export function writeRememberedAccounts(
  apiBaseUrl: string,
  accounts: readonly string[],
  storage: Storage = localStorage,
): void {
  const seen = new Set<string>();
  const mine: StoredEntry[] = [];
  for (const raw of accounts) {
    const account = raw.trim();
    const folded = account.toLowerCase();
    if (!account || seen.has(folded)) continue;
    seen.add(folded);
    mine.push({ apiBaseUrl, account });
  }
  const others = readEntries(storage).filter((entry) => entry.apiBaseUrl !== apiBaseUrl);
  try {
    storage.setItem(REMEMBERED_ACCOUNTS_KEY, JSON.stringify([...mine, ...others]));
  } catch {
    // The list only speeds up the next sign-in; losing it loses nothing else.
  }
}

/** Puts an account in front of the list of its address. */
export function rememberAccountFirst(
  apiBaseUrl: string,
  account: string,
  storage: Storage = localStorage,
): void {
  writeRememberedAccounts(
    apiBaseUrl,
    [account, ...readRememberedAccounts(apiBaseUrl, storage)],
    storage,
  );
}
