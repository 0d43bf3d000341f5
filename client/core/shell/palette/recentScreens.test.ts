import { beforeEach, describe, expect, it } from 'vitest';
import { RECENT_SCREENS_LIMIT, readRecentScreens, rememberScreen } from './recentScreens';

describe('recent screens', () => {
  beforeEach(() => window.localStorage.clear());

  it('keeps the newest first without repeats, at most eight, per admin', () => {
    for (let i = 0; i < 10; i += 1) rememberScreen(window.localStorage, 7, `/s${i}`);
    rememberScreen(window.localStorage, 7, '/s5');
    const list = readRecentScreens(window.localStorage, 7);
    expect(list).toHaveLength(RECENT_SCREENS_LIMIT);
    expect(list.slice(0, 3)).toEqual(['/s5', '/s9', '/s8']);
    expect(new Set(list).size).toBe(list.length);
    expect(readRecentScreens(window.localStorage, 8)).toEqual([]);
  });

  it.each(['not json', '{"a":1}', '[1,"relative","/ok"]'])('reads %j safely', (stored) => {
    window.localStorage.setItem('krov-admin-recent-screens-v1:7', stored);
    const list = readRecentScreens(window.localStorage, 7);
    expect(list.every((p) => p.startsWith('/'))).toBe(true);
  });
});
