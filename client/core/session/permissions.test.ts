import { describe, expect, it, vi } from 'vitest';
import { PermissionStore, has, hasAll, hasAny, type PermissionSet } from './permissions';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A loader whose replies the test releases one by one. */
function scriptedLoader() {
  const pending: ReturnType<typeof deferred<readonly string[]>>[] = [];
  const fetch = vi.fn(() => {
    const next = deferred<readonly string[]>();
    pending.push(next);
    return next.promise;
  });
  return { fetch, pending };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('permission checks', () => {
  const set = (codes: string[]): PermissionSet => ({
    permissions: new Set(codes),
    status: 'ready',
    error: null,
    generation: 0,
  });
  it.each([
    ['has', () => has(set(['a']), 'a'), true],
    ['has missing', () => has(set(['a']), 'b'), false],
    ['has with *', () => has(set(['*']), 'b'), true],
    ['hasAny empty', () => hasAny(set(['a']), []), false],
    ['hasAny empty with *', () => hasAny(set(['*']), []), true],
    ['hasAll empty', () => hasAll(set([]), []), true],
    ['hasAll partial', () => hasAll(set(['a']), ['a', 'b']), false],
    ['hasAny partial', () => hasAny(set(['a']), ['a', 'b']), true],
  ])('%s', (_name, check, expected) => {
    expect(check()).toBe(expected);
  });
});

describe('PermissionStore.load', () => {
  it('a forced load during a running one makes exactly one more request, shared by callers', async () => {
    const { fetch, pending } = scriptedLoader();
    const store = new PermissionStore(fetch);
    const first = store.load();
    const forcedA = store.load(true);
    const forcedB = store.load(true);
    expect(fetch).toHaveBeenCalledTimes(1);
    pending[0]!.resolve(['a']);
    await first;
    await flush();
    expect(fetch).toHaveBeenCalledTimes(2);
    pending[1]!.resolve(['a', 'b']);
    const [a, b] = await Promise.all([forcedA, forcedB]);
    expect(a).toBe(b);
    expect([...a.permissions]).toEqual(['a', 'b']);
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('an unforced load joins the running one; a ready set is returned without a request', async () => {
    const { fetch, pending } = scriptedLoader();
    const store = new PermissionStore(fetch);
    const a = store.load();
    const b = store.load();
    pending[0]!.resolve(['x']);
    expect(await a).toBe(await b);
    await store.load();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it('an identical reply keeps the set and notifies nobody', async () => {
    const { fetch, pending } = scriptedLoader();
    const store = new PermissionStore(fetch);
    store.setReady(['b', 'a']);
    const before = store.current();
    const listener = vi.fn();
    store.subscribe(listener);
    const load = store.load(true);
    pending[0]!.resolve(['a', 'b']);
    expect(await load).toBe(before);
    expect(listener).not.toHaveBeenCalled();
  });

  it('a ready set stays visible while refreshed and is replaced by a different reply', async () => {
    const { fetch, pending } = scriptedLoader();
    const store = new PermissionStore(fetch);
    store.setReady(['a']);
    const load = store.load(true);
    expect(store.current().status).toBe('ready');
    pending[0]!.resolve(['c']);
    await load;
    expect([...store.current().permissions]).toEqual(['c']);
  });

  it('a reply arriving after reset or setReady is ignored', async () => {
    const { fetch, pending } = scriptedLoader();
    const store = new PermissionStore(fetch);
    const load = store.load();
    store.setReady(['fresh']);
    pending[0]!.resolve(['stale']);
    await load;
    expect([...store.current().permissions]).toEqual(['fresh']);
  });

  it('a queued forced load is dropped when reset happened meanwhile', async () => {
    const { fetch, pending } = scriptedLoader();
    const store = new PermissionStore(fetch);
    store.load();
    const forced = store.load(true);
    store.reset();
    pending[0]!.resolve(['a']);
    expect((await forced).status).toBe('idle');
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each([
    [new Error('服务异常'), '服务异常'],
    [{}, '无法读取当前账号权限'],
  ])('a failure without a ready set stores an empty set with the message', async (error, text) => {
    const store = new PermissionStore(() => Promise.reject(error));
    const result = await store.load();
    expect(result.status).toBe('error');
    expect(result.error).toBe(text);
    expect(result.permissions.size).toBe(0);
  });

  it('a failure with a ready set keeps it and passes the error to the caller only', async () => {
    const store = new PermissionStore(() => Promise.reject(new Error('断开')));
    store.setReady(['a']);
    const listener = vi.fn();
    store.subscribe(listener);
    await expect(store.load(true)).rejects.toThrow('断开');
    expect(store.current().status).toBe('ready');
    expect(listener).not.toHaveBeenCalled();
  });
});
