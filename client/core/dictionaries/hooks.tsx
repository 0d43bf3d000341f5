import { useEffect, useSyncExternalStore } from 'react';
import type { DictionaryCache, DictionarySnapshot } from './cache';
import { badgeColors, item, label } from './lookup';
import { sharedDictionaries } from './shared';
import type { LabelDictionary } from './types';

/**
 * The window's dictionaries for a screen: re-renders when they change and, on mount, reloads them
 * when the held list is older than five minutes.
 */
export function useDictionaries(cache: DictionaryCache = sharedDictionaries): DictionarySnapshot {
  const snapshot = useSyncExternalStore(cache.subscribe, cache.getSnapshot, cache.getSnapshot);
  useEffect(() => {
    // A failed load is shown by the resource gate, never as a global message.
    void cache.ensureFresh();
  }, [cache]);
  return snapshot;
}

/** One dictionary by code (any case, spaces trimmed), or undefined while missing. */
export function useDictionary(
  code: string,
  cache: DictionaryCache = sharedDictionaries,
): LabelDictionary | undefined {
  useDictionaries(cache);
  return cache.dictionary(code);
}

export interface DictionaryBadgeProps {
  code: string;
  value: string | null | undefined;
  className?: string;
  cache?: DictionaryCache;
}

/** A coded value drawn as a tag in its item's colour (neutral when the item has none). */
export function DictionaryBadge({ code, value, className = '', cache }: DictionaryBadgeProps) {
  const dictionary = useDictionary(code, cache);
  const text = label(dictionary, value);
  if (!text) return null;
  const colors = badgeColors(item(dictionary, value)?.color);
  const neutral = colors
    ? ''
    : 'border-slate-200 bg-slate-100 text-slate-700 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-200';
  return (
    <span
      className={`inline-flex items-center whitespace-nowrap rounded border px-1.5 py-px text-xs leading-5 ${neutral} ${className}`}
      style={colors}
      data-value={value ?? undefined}
    >
      {text}
    </span>
  );
}
