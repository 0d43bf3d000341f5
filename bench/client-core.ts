// Throughput of the console's hottest pure helpers: dictionary lookups (every coded cell of every
// table), amount formatting and time labels. Prints figures only.
import { performance } from 'node:perf_hooks';
import { DictionaryCache } from '../client/core/dictionaries/cache';
import { KNOWN_DICTIONARY_CODES } from '../client/core/dictionaries/codes';
import { label } from '../client/core/dictionaries/lookup';
import type { LabelDictionary } from '../client/core/dictionaries/types';
import { formatMinorAmount } from '../client/core/money/money';
import { formatTimeLabel } from '../client/core/time/labels';

function measure(name: string, iterations: number, run: (i: number) => unknown): void {
  let sink = 0;
  for (let i = 0; i < Math.min(iterations, 10_000); i += 1) sink += String(run(i)).length;
  const started = performance.now();
  for (let i = 0; i < iterations; i += 1) sink += String(run(i)).length;
  const ms = performance.now() - started;
  const perSecond = Math.round((iterations / ms) * 1000);
  const nsPerCall = ((ms * 1e6) / iterations).toFixed(0);
  console.log(
    `${name.padEnd(44)} ${String(perSecond).padStart(12)} /s  ${nsPerCall.padStart(6)} ns/call  (${sink % 7})`,
  );
}

// A realistic load: every known dictionary with 20 items.
const dictionaries: LabelDictionary[] = KNOWN_DICTIONARY_CODES.map((code) => ({
  code,
  items: Array.from({ length: 20 }, (_, i) => ({
    value: `${code}_VALUE_${i}`,
    label: `标签${i}`,
    selectable: i % 5 !== 0,
  })),
}));
const cache = new DictionaryCache({ fetcher: async () => dictionaries, now: () => 0 });
cache.prime(dictionaries, 0);
const codes = KNOWN_DICTIONARY_CODES;
const lowerCodes = codes.map((c) => ` ${c.toLowerCase()} `);

const amounts = ['0', '5', '-2000', '123456', '9007199254740993', '1999999999', '-75012'];
const base = Date.UTC(2026, 11, 15, 7, 39, 0);
const times = [
  base - 12_000,
  base - 29 * 60_000,
  base - 3 * 3_600_000,
  base - 40 * 86_400_000,
  base + 60_000,
].map((t) => new Date(t).toISOString());

const n = Number(process.env.BENCH_ITERATIONS ?? 1_000_000);
measure('dictionary(code) + label(value)', n, (i) =>
  label(
    cache.dictionary(codes[i % codes.length] ?? ''),
    `${codes[i % codes.length]}_VALUE_${i % 20}`,
  ),
);
measure(
  'dictionary(lower-case code with spaces)',
  n,
  (i) => cache.dictionary(lowerCodes[i % lowerCodes.length] ?? '')?.code,
);
measure('label(value without item)', n, (i) =>
  label(cache.dictionary(codes[i % codes.length] ?? ''), 'UNKNOWN'),
);
measure('formatMinorAmount', n, (i) => formatMinorAmount(amounts[i % amounts.length]));
measure(
  'formatTimeLabel',
  Math.floor(n / 4),
  (i) => formatTimeLabel(times[i % times.length] ?? '', base).label,
);
