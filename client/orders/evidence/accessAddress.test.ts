import { describe, expect, it, vi } from 'vitest';
import {
  ADDRESS_INVALID,
  ADDRESS_UNSAFE,
  FileAccessCache,
  refreshAfter,
  validateFileAddress,
  type AccessGrant,
} from './accessAddress';

const T0 = 1_800_000_000_000;

function setup(expiresInSeconds: number) {
  let now = T0;
  const resolvers: Array<(grant: AccessGrant) => void> = [];
  const fetchGrant = vi.fn(
    (fileId: string) =>
      new Promise<AccessGrant>((resolve) => {
        resolvers.push(resolve);
        void fileId;
      }),
  );
  const cache = new FileAccessCache(fetchGrant, () => now);
  const settle = (n: number) =>
    resolvers.shift()!({ url: `https://files.test/kr-esports-files/f?n=${n}`, expiresInSeconds });
  return { cache, fetchGrant, settle, at: (seconds: number) => (now = T0 + seconds * 1000) };
}

/** One lookup; a request it starts is answered at once with a numbered address. */
function lookupSettled(s: ReturnType<typeof setup>, force = false) {
  const before = s.fetchGrant.mock.calls.length;
  const pending = s.cache.lookup('f1', { scope: 'admin-1', forceRefresh: force });
  const after = s.fetchGrant.mock.calls.length;
  if (after > before) s.settle(after);
  return pending;
}

describe('access grant reuse', () => {
  it.each([
    [600, 570],
    [20, 15],
    [3, 0],
    [0, 0],
    [100, 90],
    [40, 35],
  ])('a grant of %d s is reused for %d s', (life, reuse) => {
    expect(refreshAfter(T0, life)).toBe(T0 + reuse * 1000);
  });

  it.each([
    { life: 600, stillReused: 569, refetched: 570 },
    { life: 20, stillReused: 14, refetched: 15 },
  ])(
    'a $life s grant is served from memory until its margin',
    async ({ life, stillReused, refetched }) => {
      const s = setup(life);
      await lookupSettled(s);
      s.at(stillReused);
      await lookupSettled(s);
      expect(s.fetchGrant).toHaveBeenCalledTimes(1);
      s.at(refetched);
      await lookupSettled(s);
      expect(s.fetchGrant).toHaveBeenCalledTimes(2);
    },
  );

  it('never reuses a 3 s grant', async () => {
    const s = setup(3);
    await lookupSettled(s);
    await lookupSettled(s);
    expect(s.fetchGrant).toHaveBeenCalledTimes(2);
  });
});

describe('access cache sharing', () => {
  it('shares one running request, also with a forced lookup', async () => {
    const s = setup(600);
    const a = s.cache.lookup('f1', { scope: 'admin-1' });
    const b = s.cache.lookup('f1', { scope: 'admin-1', forceRefresh: true });
    s.settle(1);
    expect(await a).toBe(await b);
    expect(s.fetchGrant).toHaveBeenCalledTimes(1);
  });

  it('forces a new request once the earlier one settled', async () => {
    const s = setup(600);
    await lookupSettled(s);
    const forced = await lookupSettled(s, true);
    expect(forced.url).toContain('n=2');
  });

  it('keeps admins apart and caches nothing without a scope', async () => {
    const s = setup(600);
    await lookupSettled(s);
    const other = s.cache.lookup('f1', { scope: 'admin-2' });
    const nobody1 = s.cache.lookup('f1', { scope: null });
    const nobody2 = s.cache.lookup('f1', { scope: '' });
    expect(s.fetchGrant).toHaveBeenCalledTimes(4);
    s.settle(2);
    s.settle(3);
    s.settle(4);
    await Promise.all([other, nobody1, nobody2]);
    expect(s.cache.peek('f1', null)).toBeNull();
  });

  it('evicts an address whose image failed to load', async () => {
    const s = setup(600);
    await lookupSettled(s);
    expect(s.cache.peek('f1', 'admin-1')).not.toBeNull();
    s.cache.evict('f1', 'admin-1');
    expect(s.cache.peek('f1', 'admin-1')).toBeNull();
  });

  it('keeps a newer address when an older one fails to load', async () => {
    const s = setup(600);
    const first = await lookupSettled(s);
    const second = await lookupSettled(s, true);
    s.cache.evict('f1', 'admin-1', first.url);
    expect(s.cache.peek('f1', 'admin-1')).toEqual(second);
    s.cache.evict('f1', 'admin-1', second.url);
    expect(s.cache.peek('f1', 'admin-1')).toBeNull();
  });

  it('stores nothing when the address is refused and lets the next lookup retry', async () => {
    let now = T0;
    const fetchGrant = vi
      .fn<(id: string) => Promise<AccessGrant>>()
      .mockResolvedValueOnce({ url: 'ftp://files.test/a', expiresInSeconds: 600 })
      .mockResolvedValueOnce({ url: 'https://files.test/a', expiresInSeconds: 600 });
    const cache = new FileAccessCache(fetchGrant, () => now);
    await expect(cache.lookup('f1', { scope: 'a' })).rejects.toThrow(ADDRESS_UNSAFE);
    now += 1;
    await expect(cache.lookup('f1', { scope: 'a' })).resolves.toMatchObject({
      url: 'https://files.test/a',
    });
  });
});

describe('address validation', () => {
  it.each([
    [
      ' https://files.test/kr-esports-files/a.png?sig=1 ',
      'https://files.test/kr-esports-files/a.png?sig=1',
    ],
    ['http://127.0.0.1:10337/kr-esports-files/a', 'http://127.0.0.1:10337/kr-esports-files/a'],
  ])('accepts %s', (raw, url) => expect(validateFileAddress(raw)).toBe(url));

  it.each([
    ['not a url', ADDRESS_INVALID],
    ['', ADDRESS_INVALID],
    [undefined, ADDRESS_INVALID],
    ['ftp://files.test/a', ADDRESS_UNSAFE],
    ['https://user:pass@files.test/a', ADDRESS_UNSAFE],
    ['https://user@files.test/a', ADDRESS_UNSAFE],
    ['javascript:alert(1)', ADDRESS_UNSAFE],
  ])('refuses %s', (raw, message) => expect(() => validateFileAddress(raw)).toThrow(message));
});
