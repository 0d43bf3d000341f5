import { describe, expect, it } from 'vitest';
import { ApiError, type PagedResult } from '@/core/api';
import { findGame } from '../api';
import type { Game } from './catalogTypes';
import {
  checkGameForm,
  EMPTY_GAME_FORM,
  gameFormOf,
  relationBadge,
  relationCount,
} from './gameRules';

const form = (patch: Partial<typeof EMPTY_GAME_FORM>) => ({
  ...EMPTY_GAME_FORM,
  code: 'delta-force',
  name: '三角洲行动',
  ...patch,
});

const CODE_WARNING = '商品编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位';
const SORT_WARNING = '排序值必须是大于等于 0 的整数';

describe('checkGameForm', () => {
  it.each([
    { patch: { code: ' Delta-Force ' }, warning: null, code: 'delta-force' },
    { patch: { code: '1abc' }, warning: CODE_WARNING },
    { patch: { code: 'a' }, warning: CODE_WARNING },
    { patch: { code: 'a'.repeat(51) }, warning: CODE_WARNING },
    { patch: { name: '   ' }, warning: '游戏名称需填写 1-80 个字' },
    { patch: { name: '名'.repeat(81) }, warning: '游戏名称需填写 1-80 个字' },
    { patch: { iconFileId: 'f'.repeat(65) }, warning: '图标文件 ID 不能超过 64 个字符' },
    { patch: { intro: '字'.repeat(1001) }, warning: '游戏简介不能超过 1000 个字' },
    { patch: { sortOrder: '1.5' }, warning: SORT_WARNING },
    { patch: { sortOrder: '-1' }, warning: SORT_WARNING },
    { patch: { sortOrder: '' }, warning: SORT_WARNING },
    { patch: { sortOrder: '0' }, warning: null, code: 'delta-force' },
  ])('$patch → $warning', ({ patch, warning, code }) => {
    const checked = checkGameForm(form(patch));
    if (warning === null) {
      expect(checked).toMatchObject({ ok: true, body: { code } });
    } else {
      expect(checked).toEqual({ ok: false, warning });
    }
  });

  it('reports the first failing field in the order of the form', () => {
    expect(checkGameForm(form({ code: '1', name: '', sortOrder: '-1' }))).toEqual({
      ok: false,
      warning: CODE_WARNING,
    });
  });

  it('sends the icon id only when one was typed, and an empty intro as null', () => {
    const game = {
      code: 'delta-force',
      name: '三角洲行动',
      intro: null,
      sortOrder: 3,
      featured: true,
    };
    const untouched = checkGameForm(gameFormOf(game));
    expect(untouched).toEqual({
      ok: true,
      body: { code: 'delta-force', name: '三角洲行动', featured: true, intro: null, sortOrder: 3 },
    });
    const typed = checkGameForm({ ...gameFormOf(game), iconFileId: ' file-1 ', intro: ' 简介 ' });
    expect(typed).toMatchObject({ ok: true, body: { iconFileId: 'file-1', intro: '简介' } });
  });
});

describe('relation counts', () => {
  it.each([
    { statuses: [], badge: '0' },
    { statuses: ['ENABLED', 'ENABLED'], badge: '2' },
    { statuses: ['ENABLED', 'DISABLED', 'DISABLED'], badge: '1/3' },
  ])('$statuses → $badge', ({ statuses, badge }) => {
    const items = statuses.map((status, i) => ({ documentId: `r${i}`, name: `r${i}`, status }));
    expect(relationBadge(relationCount(items))).toBe(badge);
  });
});

describe('findGame', () => {
  const game = (id: string) => ({ documentId: id, name: id }) as Game;
  const pages: Game[][] = [[game('a'), game('b')], [game('c')], [game('d')]];
  const readPage = async (page: number): Promise<PagedResult<Game>> => ({
    items: pages[page - 1] ?? [],
    page,
    pageSize: 100,
    pageCount: pages.length,
    total: 4,
    requestId: '',
  });

  it('reads page after page until the game turns up', async () => {
    const read: number[] = [];
    const found = await findGame('d', undefined, (page) => {
      read.push(page);
      return readPage(page);
    });
    expect(found.documentId).toBe('d');
    expect(read).toEqual([1, 2, 3]);
  });

  it('answers 404 after the last page', async () => {
    const error = await findGame('zz', undefined, readPage).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({
      status: 404,
      code: 'CATALOG_GAME_NOT_FOUND',
      message: '游戏商品不存在或已不可访问',
    });
  });
});
