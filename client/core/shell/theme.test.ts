import { describe, expect, it } from 'vitest';
import { setHost } from '@/core/host';
import { MemoryHostHub } from '@/core/host/memoryHost';
import { changeTheme, parseTheme, startTheme, THEME_CHANGED_EVENT, usesDark } from './theme';
import { readCloseBehavior } from './closeBehavior';

describe('stored theme', () => {
  it.each([
    ['nothing stored', null, { appearance: 'system', color: 'emerald', radius: 'medium' }],
    ['unreadable JSON', '{oops', { appearance: 'system', color: 'emerald', radius: 'medium' }],
    ['not an object', '"dark"', { appearance: 'system', color: 'emerald', radius: 'medium' }],
    [
      'unknown colour, missing fields',
      '{"color":"pink"}',
      { appearance: 'system', color: 'emerald', radius: 'medium' },
    ],
    [
      'field by field',
      '{"appearance":"dark","color":"rose","radius":"huge"}',
      { appearance: 'dark', color: 'rose', radius: 'medium' },
    ],
  ])('%s', (_name, text, expected) => {
    expect(parseTheme(text)).toEqual(expected);
  });

  it.each([
    ['system', true, true],
    ['system', false, false],
    ['dark', false, true],
    ['light', true, false],
  ] as const)('appearance %s with system dark %s renders dark: %s', (appearance, system, dark) => {
    expect(usesDark({ appearance, color: 'blue', radius: 'small' }, system)).toBe(dark);
  });
});

describe('close behaviour', () => {
  it.each([
    ['minimize', 'minimize'],
    ['exit', 'exit'],
    ['MINIMIZE', 'exit'],
    [null, 'exit'],
  ])('stored %s reads as %s', (stored, expected) => {
    const storage = window.localStorage;
    storage.clear();
    if (stored !== null) storage.setItem('krov-admin-main-window-close-behavior', stored);
    expect(readCloseBehavior(storage)).toBe(expected);
  });
});

describe('theme across windows', () => {
  it('a change is stored, sent to every window and applied there', async () => {
    const hub = new MemoryHostHub();
    const login = hub.window('login');
    const main = hub.window('main');
    const seen: unknown[] = [];
    login.listen(THEME_CHANGED_EVENT, (payload) => seen.push(payload));
    setHost(login);
    const stop = startTheme();
    setHost(main);
    const settings = { appearance: 'dark', color: 'violet', radius: 'large' } as const;
    await changeTheme(settings);
    expect(JSON.parse(localStorage.getItem('krov-admin-theme') ?? 'null')).toEqual(settings);
    expect(seen).toEqual([settings]);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(document.documentElement.dataset.krovColor).toBe('violet');

    await changeTheme(null);
    expect(localStorage.getItem('krov-admin-theme')).toBeNull();
    expect(document.documentElement.dataset.krovColor).toBe('emerald');
    stop();
    setHost(null);
  });
});
