import { screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PagedResult } from '@/core/api';
import { renderScreen } from '@/test/renderScreen';
import type { Game } from '../model/catalogTypes';
import GamesScreen from './GamesScreen';

type Query = Record<string, string>;
const fetchGames =
  vi.fn<(query: Query, paging: { page: number; pageSize: number }) => Promise<PagedResult<Game>>>();
const deleteGame = vi.fn<(input: { gameId: string; body: { reason: string } }) => Promise<void>>();

vi.mock('../api', () => ({
  catalogKeys: { all: ['catalog'], games: ['catalog', 'games'] },
  fetchGames: (query: Query, paging: { page: number; pageSize: number }) =>
    fetchGames(query, paging),
  deleteGame: (input: { gameId: string; body: { reason: string } }) => deleteGame(input),
  saveGame: vi.fn(),
  changeGameStatus: vi.fn(),
}));

const game = (n: number): Game => ({
  documentId: `g${n}`,
  code: `game-${n}`,
  name: `游戏${n}`,
  intro: null,
  iconUrl: null,
  sortOrder: n,
  featured: false,
  status: 'DISABLED',
  attributeConfigVersion: 1,
  serviceTypes: [],
  packages: [],
  extraAttributes: [],
});

// Eleven games, ten per page: the second page holds only the eleventh until it is deleted.
let stored: Game[] = [];
beforeEach(() => {
  stored = Array.from({ length: 11 }, (_, i) => game(i + 1));
  fetchGames.mockReset().mockImplementation(async (_query, { page, pageSize }) => ({
    items: stored.slice((page - 1) * pageSize, page * pageSize),
    page,
    pageSize,
    pageCount: Math.ceil(stored.length / pageSize),
    total: stored.length,
    requestId: '',
  }));
  deleteGame.mockReset().mockImplementation(async ({ gameId }) => {
    stored = stored.filter((g) => g.documentId !== gameId);
  });
});

describe('GamesScreen', { timeout: 20_000 }, () => {
  it("moves to the new last page after deleting the last page's only card", async () => {
    const { user } = renderScreen(<GamesScreen />, {
      path: '/product-management',
      permissions: ['catalog.read', 'catalog.manage'],
    });
    await screen.findByText('游戏1');
    await user.click(screen.getByRole('combobox', { name: '每页' }));
    await user.click(await screen.findByRole('option', { name: '10 条' }));
    await screen.findByText('1 / 2 页');
    await user.click(screen.getByRole('button', { name: /下一页/ }));
    const card = await screen.findByRole('button', { name: '打开 游戏11 属性结构工作台' });
    await user.click(within(card).getByRole('button', { name: '更多操作' }));
    await user.click(await screen.findByRole('menuitem', { name: '删除游戏' }));
    await user.type(screen.getByLabelText('删除原因（至少 5 个字）'), '录入错误需删除');
    await user.click(screen.getByRole('button', { name: '确认删除' }));
    await waitFor(() => expect(deleteGame).toHaveBeenCalledTimes(1));
    await screen.findByText('1 / 1 页');
    expect(await screen.findByText('游戏10')).toBeInTheDocument();
    expect(fetchGames).toHaveBeenLastCalledWith({}, { page: 1, pageSize: 10 });
  });

  it('shows no change control without catalog.manage, and a card still opens', async () => {
    renderScreen(<GamesScreen />, { path: '/product-management', permissions: ['catalog.read'] });
    const card = await screen.findByRole('button', { name: '打开 游戏1 属性结构工作台' });
    expect(within(card).queryByRole('switch')).toBeNull();
    expect(within(card).queryByRole('button', { name: '更多操作' })).toBeNull();
    expect(screen.queryByRole('button', { name: /新增游戏商品/ })).toBeNull();
  });
});
