import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { DICTIONARY_FRESH_MS, DictionaryCache } from './cache';
import { KNOWN_DICTIONARY_CODES, normaliseDictionaryCodes } from './codes';
import { loadAllDictionaries, loadDictionaries, readDictionariesReply } from './loader';
import { badgeColors, item, label, options } from './lookup';
import type { LabelDictionary } from './types';

const orderStatus: LabelDictionary = {
  code: 'ORDER_STATUS',
  items: [
    { value: 'PENDING_ASSIGNMENT', label: '待派单', color: '#f59e0b', selectable: true },
    { value: 'IN_PROGRESS', label: '进行中', description: '打手服务中', selectable: true },
    { value: 'LEGACY', label: '旧状态', selectable: false },
    { value: 'UNLABELLED', label: '', selectable: true },
  ],
};

const served = (codes: readonly string[]): LabelDictionary[] =>
  codes.map((code) => ({ code, items: [{ value: 'V', label: code, selectable: true }] }));

const notFound = (details: unknown) =>
  new ApiError({ status: 404, code: 'DICTIONARY_NOT_FOUND', message: '字典不存在', details });

describe('known dictionary codes', () => {
  it('are the 112 codes, already in request order', () => {
    expect(KNOWN_DICTIONARY_CODES).toHaveLength(112);
    expect(normaliseDictionaryCodes(KNOWN_DICTIONARY_CODES)).toEqual(KNOWN_DICTIONARY_CODES);
  });

  it('normalise by trimming, upper-casing, dropping duplicates and sorting by character code', () => {
    expect(
      normaliseDictionaryCodes([' order_status', 'ORDER_STATUS', 'B', '', 'a_b', 'A']),
    ).toEqual(['A', 'A_B', 'B', 'ORDER_STATUS']);
  });
});

describe('loading', () => {
  it('asks for all known codes in chunks of 50, 50 and 12, in parallel, joined in chunk order', async () => {
    const asked: string[][] = [];
    const pending: Array<() => void> = [];
    const fetcher = vi.fn((codes: readonly string[]) => {
      asked.push([...codes]);
      return new Promise<LabelDictionary[]>((resolve) =>
        pending.push(() => resolve(served(codes))),
      );
    });
    const loaded = loadAllDictionaries(undefined, fetcher);
    expect(asked.map((c) => c.length)).toEqual([50, 50, 12]);
    // Answer out of order: the result must still follow the chunk order.
    pending[2]?.();
    pending[0]?.();
    pending[1]?.();
    expect((await loaded).map((d) => d.code)).toEqual(KNOWN_DICTIONARY_CODES);
  });

  it('sends no request for an empty code list', async () => {
    const fetcher = vi.fn();
    expect(await loadDictionaries([' ', ''], undefined, fetcher)).toEqual([]);
    expect(fetcher).not.toHaveBeenCalled();
  });

  it.each([
    ['codes list', { codes: ['actor_type'] }],
    ['single code', { code: 'ACTOR_TYPE' }],
  ])('drops codes the server names as missing (%s) and asks again', async (_name, details) => {
    const fetcher = vi.fn(async (codes: readonly string[]) => {
      if (codes.includes('ACTOR_TYPE')) throw notFound(details);
      return served(codes);
    });
    const all = await loadAllDictionaries(undefined, fetcher);
    expect(fetcher).toHaveBeenCalledTimes(4);
    expect(fetcher.mock.calls[3]?.[0]).toHaveLength(49);
    expect(all).toHaveLength(111);
    const cache = new DictionaryCache({ fetcher, now: () => 0 });
    await cache.ensureFresh();
    expect(cache.dictionary('ACTOR_TYPE')).toBeUndefined();
    expect(label(cache.dictionary('ACTOR_TYPE'), 'OPERATOR')).toBe('OPERATOR');
  });

  it('repeats while each retry removes something', async () => {
    const missing = ['A', 'B'];
    const fetcher = vi.fn(async (codes: readonly string[]) => {
      const gone = missing.find((code) => codes.includes(code));
      if (gone) throw notFound({ code: gone });
      return served(codes);
    });
    expect(
      (await loadDictionaries(['A', 'B', 'C'], undefined, fetcher)).map((d) => d.code),
    ).toEqual(['C']);
    expect(fetcher.mock.calls.map((call) => call[0])).toEqual([['A', 'B', 'C'], ['B', 'C'], ['C']]);
  });

  it.each([
    ['names no code of the chunk', notFound({ codes: ['OTHER'] })],
    ['has no details', notFound(undefined)],
    ['has a list as details', notFound(['A'])],
    ['is another ApiError', new ApiError({ status: 500, code: 'HTTP_500', message: 'x' })],
    ['is not an ApiError', new TypeError('boom')],
  ])('passes the error on when it %s', async (_name, failure) => {
    const fetcher = vi.fn(async () => {
      throw failure;
    });
    await expect(loadDictionaries(['A', 'B'], undefined, fetcher)).rejects.toBe(failure);
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it('forwards the cancellation signal to every chunk', async () => {
    const controller = new AbortController();
    const fetcher = vi.fn(async (codes: readonly string[], _signal?: AbortSignal) => served(codes));
    await loadAllDictionaries(controller.signal, fetcher);
    expect(fetcher.mock.calls.every((call) => call[1] === controller.signal)).toBe(true);
  });

  it('reads the dictionaries list inside the reply data', () => {
    expect(
      readDictionariesReply({
        data: {
          dictionaries: [
            {
              code: 'order_status',
              items: [
                { value: 'A', label: '甲', color: ' #123456 ', selectable: true, extra: 1 },
                { value: 'B', selectable: false, description: '' },
              ],
            },
          ],
        },
        requestId: 'r1',
      }),
    ).toEqual([
      {
        code: 'ORDER_STATUS',
        items: [
          { value: 'A', label: '甲', color: '#123456', selectable: true },
          { value: 'B', label: '', selectable: false },
        ],
      },
    ]);
  });

  it.each([
    ['no data', {}],
    ['no list', { data: {} }],
    ['an item without value', { data: { dictionaries: [{ code: 'A', items: [{ label: 'x' }] }] } }],
    ['a dictionary without items', { data: { dictionaries: [{ code: 'A' }] } }],
  ])('refuses a reply with %s', (_name, reply) => {
    expect(() => readDictionariesReply(reply)).toThrow(
      expect.objectContaining({ code: 'DICTIONARY_REPLY_INVALID' }),
    );
  });
});

describe('lookups', () => {
  it.each<[string | null | undefined, string, boolean]>([
    ['PENDING_ASSIGNMENT', '待派单', true],
    ['UNLABELLED', 'UNLABELLED', true],
    ['NO_SUCH_VALUE', 'NO_SUCH_VALUE', false],
    ['pending_assignment', 'pending_assignment', false],
    ['', '', false],
    [null, '', false],
    [undefined, '', false],
  ])('label of %j is %j', (value, text, found) => {
    expect(label(orderStatus, value)).toBe(text);
    expect(item(orderStatus, value) !== undefined).toBe(found);
  });

  it('labels raw values when the dictionary is missing', () => {
    expect(label(undefined, 'X')).toBe('X');
  });

  it('offers the selectable items in dictionary order when no values are given', () => {
    expect(options(orderStatus)).toEqual([
      { value: 'PENDING_ASSIGNMENT', label: '待派单' },
      { value: 'IN_PROGRESS', label: '进行中', description: '打手服务中' },
      { value: 'UNLABELLED', label: 'UNLABELLED' },
    ]);
  });

  it('offers given values in their order: not selectable disabled, unknown enabled, prepend first', () => {
    expect(
      options(
        orderStatus,
        ['LEGACY', 'UNKNOWN', 'IN_PROGRESS'],
        [{ value: 'ALL', label: '全部状态' }],
      ),
    ).toEqual([
      { value: 'ALL', label: '全部状态' },
      { value: 'LEGACY', label: '旧状态', disabled: true },
      { value: 'UNKNOWN', label: 'UNKNOWN' },
      { value: 'IN_PROGRESS', label: '进行中', description: '打手服务中' },
    ]);
  });

  it('mixes the item colour into transparency for the tag', () => {
    expect(badgeColors('#f59e0b')).toEqual({
      color: '#f59e0b',
      backgroundColor: 'color-mix(in srgb, #f59e0b 12%, transparent)',
      borderColor: 'color-mix(in srgb, #f59e0b 35%, transparent)',
    });
    expect(badgeColors(undefined)).toBeUndefined();
    expect(badgeColors('  ')).toBeUndefined();
  });
});

describe('shared cache', () => {
  const setup = () => {
    let now = 1_000_000;
    const fetcher = vi.fn(async (codes: readonly string[]) => served(codes));
    const cache = new DictionaryCache({ fetcher, now: () => now, codes: ['ORDER_STATUS', 'B'] });
    return { cache, fetcher, advance: (ms: number) => (now += ms) };
  };

  it.each(['order_status', '  ORDER_STATUS ', 'Order_Status'])('finds %j', async (code) => {
    const { cache } = setup();
    await cache.ensureFresh();
    expect(cache.dictionary(code)?.code).toBe('ORDER_STATUS');
  });

  it('shares one load between readers and reloads only after five minutes', async () => {
    const { cache, fetcher, advance } = setup();
    await Promise.all([cache.ensureFresh(), cache.ensureFresh()]);
    expect(fetcher).toHaveBeenCalledTimes(1);
    advance(DICTIONARY_FRESH_MS - 1);
    await cache.ensureFresh();
    expect(fetcher).toHaveBeenCalledTimes(1);
    advance(1);
    await cache.ensureFresh();
    expect(fetcher).toHaveBeenCalledTimes(2);
  });

  it('takes over a handed-over list as loaded at its own time', async () => {
    const { cache, fetcher, advance } = setup();
    cache.prime(served(['ORDER_STATUS']), 1_000_000 - DICTIONARY_FRESH_MS + 10);
    expect(cache.getSnapshot().status).toBe('ready');
    await cache.ensureFresh();
    expect(fetcher).not.toHaveBeenCalled();
    advance(10);
    await cache.ensureFresh();
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it('keeps the older list when a reload fails, and reports the failure', async () => {
    const { cache, fetcher, advance } = setup();
    await cache.ensureFresh();
    const failure = new ApiError({ status: 503, code: 'HTTP_503', message: '服务暂时不可用' });
    fetcher.mockRejectedValueOnce(failure);
    advance(DICTIONARY_FRESH_MS);
    await cache.ensureFresh();
    expect(cache.getSnapshot()).toMatchObject({ status: 'error', error: failure });
    expect(cache.dictionary('ORDER_STATUS')).toBeDefined();
  });

  it('drops the list on reset and lets no load still running land', async () => {
    const { cache, fetcher } = setup();
    let answer: (value: LabelDictionary[]) => void = () => undefined;
    fetcher.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const loading = cache.reload();
    expect(cache.getSnapshot().status).toBe('loading');
    cache.reset();
    answer(served(['ORDER_STATUS']));
    await loading;
    expect(cache.getSnapshot()).toMatchObject({ status: 'idle', dictionaries: [], loadedAt: null });
    expect(cache.dictionary('ORDER_STATUS')).toBeUndefined();
  });
});
