import { describe, expect, it } from 'vitest';
import { parseTheme, usesDark } from './theme';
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
