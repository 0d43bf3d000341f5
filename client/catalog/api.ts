// The product catalog's operations and the one key family its reads are cached under: every
// change marks the whole family stale, so game, type, package and tree lists (pickers
// included) are read again.
import { useQueries, useQuery } from '@tanstack/react-query';
import { ApiError, newIdempotencyKey, request, requestPage, type PagedResult } from '@/core/api';
import { listFetcher } from '@/core/list';
import { attributeChoices } from './model/attributeChoices';
import type {
  AttributeTree,
  Game,
  PackageField,
  ServicePackage,
  ServiceType,
} from './model/catalogTypes';
import type { NodePayload } from './model/attributeTree';
import type { GameBody } from './model/gameRules';
import type { FieldBody, PackageBody } from './model/packageRules';
import type { ServiceTypeBody } from './model/serviceTypeRules';

export const catalogKeys = {
  all: ['catalog'] as const,
  games: ['catalog', 'games'] as const,
  game: (gameId: string) => ['catalog', 'game', gameId] as const,
  gameChoices: ['catalog', 'gameChoices'] as const,
  serviceTypes: ['catalog', 'serviceTypes'] as const,
  serviceTypeChoices: ['catalog', 'serviceTypeChoices'] as const,
  tree: (gameId: string) => ['catalog', 'tree', gameId] as const,
  packages: ['catalog', 'packages'] as const,
  packageOverview: ['catalog', 'packageOverview'] as const,
  packageFields: (packageId: string) => ['catalog', 'packageFields', packageId] as const,
};

export const fetchGames = listFetcher<Game>('catalogGamesList');
export const fetchServiceTypes = listFetcher<ServiceType>('catalogServiceTypesList');

export async function fetchAttributeTree(gameId: string, signal?: AbortSignal) {
  const envelope = await request<{ data?: AttributeTree }>('catalogGameAttributeTreeGet', {
    params: { gameId },
    encryption: 'auto',
    signal,
  });
  return envelope.data ?? { nodes: [], configVersion: 0, optionLinks: [] };
}

/** The games of the pickers and filters: the first 100. */
export function useGameChoices() {
  return useQuery({
    queryKey: catalogKeys.gameChoices,
    queryFn: ({ signal }) =>
      requestPage<Game>('catalogGamesList', {
        query: { page: 1, pageSize: 100 },
        encryption: 'auto',
        signal,
      }),
  });
}

/** The service types of the pickers and filters: the first 100. */
export function useServiceTypeChoices() {
  return useQuery({
    queryKey: catalogKeys.serviceTypeChoices,
    queryFn: ({ signal }) =>
      requestPage<ServiceType>('catalogServiceTypesList', {
        query: { page: 1, pageSize: 100 },
        encryption: 'auto',
        signal,
      }),
  });
}

/** Every node of every listed game's tree as picker items (one tree read per game). */
export function useAttributeChoices(enabled = true) {
  const games = useGameChoices();
  const list = games.data?.items ?? [];
  const trees = useQueries({
    queries: list.map((game) => ({
      queryKey: catalogKeys.tree(game.documentId),
      queryFn: ({ signal }: { signal: AbortSignal }) => fetchAttributeTree(game.documentId, signal),
      enabled,
    })),
  });
  const choices = attributeChoices(
    list.map((game, i) => ({
      documentId: game.documentId,
      name: game.name,
      nodes: trees[i]?.data?.nodes ?? [],
    })),
  );
  return { games, choices, loading: games.isPending || trees.some((t) => t.isPending) };
}

export function saveServiceType(
  input: { serviceTypeId: string | null; body: ServiceTypeBody },
  idempotencyKey: string,
): Promise<{ data?: ServiceType }> {
  return input.serviceTypeId === null
    ? request('catalogServiceTypesCreate', { body: input.body, idempotencyKey, encryption: 'auto' })
    : request('catalogServiceTypesUpdate', {
        params: { serviceTypeId: input.serviceTypeId },
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      });
}

export function changeServiceTypeStatus(
  input: { serviceTypeId: string; body: { status: string; reason: string } },
  idempotencyKey: string,
): Promise<{ data?: ServiceType }> {
  return request('catalogServiceTypesUpdateStatus', {
    params: { serviceTypeId: input.serviceTypeId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function deleteServiceType(
  input: { serviceTypeId: string; body: { reason: string } },
  idempotencyKey: string,
): Promise<void> {
  await request('catalogServiceTypesDelete', {
    params: { serviceTypeId: input.serviceTypeId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

const FIND_PAGE_SIZE = 100;

/** One game by its id, found by reading the game list page by page. */
export async function findGame(
  gameId: string,
  signal?: AbortSignal,
  readPage: (page: number) => Promise<PagedResult<Game>> = (page) =>
    requestPage<Game>('catalogGamesList', {
      query: { page, pageSize: FIND_PAGE_SIZE },
      encryption: 'auto',
      signal,
    }),
): Promise<Game> {
  for (let page = 1; ; page += 1) {
    const result = await readPage(page);
    const found = result.items.find((game) => game.documentId === gameId);
    if (found) return found;
    if (page >= result.pageCount || result.items.length === 0) break;
  }
  throw new ApiError({
    status: 404,
    code: 'CATALOG_GAME_NOT_FOUND',
    message: '游戏商品不存在或已不可访问',
  });
}

export function saveGame(
  input: { gameId: string | null; body: GameBody },
  idempotencyKey: string,
): Promise<{ data?: Game }> {
  return input.gameId === null
    ? request('catalogGamesCreate', { body: input.body, idempotencyKey, encryption: 'auto' })
    : request('catalogGamesUpdate', {
        params: { gameId: input.gameId },
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      });
}

export function changeGameStatus(
  input: { gameId: string; body: { status: string; reason: string } },
  idempotencyKey: string,
): Promise<{ data?: Game }> {
  return request('catalogGamesUpdateStatus', {
    params: { gameId: input.gameId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function deleteGame(
  input: { gameId: string; body: { reason: string } },
  idempotencyKey: string,
): Promise<void> {
  await request('catalogGamesDelete', {
    params: { gameId: input.gameId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export function saveAttributeTree(
  input: {
    gameId: string;
    body: { expectedVersion: number; nodes: NodePayload[]; optionLinks: unknown };
  },
  idempotencyKey: string,
): Promise<{ data?: AttributeTree }> {
  return request('catalogGameAttributeTreeUpdate', {
    params: { gameId: input.gameId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function deleteAttributeNode(
  input: { gameId: string; attributeId: string; body: { reason: string } },
  idempotencyKey: string,
): Promise<void> {
  await request('catalogGameAttributeDelete', {
    params: { gameId: input.gameId, attributeId: input.attributeId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

/** Uploads one image of an attribute node; the stored file's id. */
export async function uploadAttributeImage(file: File): Promise<string> {
  const form = new FormData();
  form.append('purpose', 'GAME_ATTRIBUTE_ASSET');
  form.append('file', file, file.name);
  const envelope = await request<{ data?: { documentId?: string } }>(
    'catalogGameAttributeUploadImage',
    { body: form, idempotencyKey: newIdempotencyKey(), encryption: 'auto' },
  );
  const id = envelope.data?.documentId;
  if (!id) throw new ApiError({ status: 0, code: 'UPLOAD_FAILED', message: '属性素材上传失败' });
  return id;
}

export const fetchPackages = listFetcher<ServicePackage>('catalogPackagesList');

/** The three totals of the overview tiles: all, listed and delisted packages. */
export function usePackageOverview() {
  return useQuery({
    queryKey: catalogKeys.packageOverview,
    queryFn: async ({ signal }) => {
      const total = (status?: string) =>
        requestPage<ServicePackage>('catalogPackagesList', {
          query: { page: 1, pageSize: 1, ...(status ? { status } : {}) },
          encryption: 'auto',
          signal,
        }).then((page) => page.total);
      const [all, enabled, disabled] = await Promise.all([
        total(),
        total('ENABLED'),
        total('DISABLED'),
      ]);
      return { all, enabled, disabled };
    },
  });
}

export function savePackage(
  input: { packageId: string | null; body: PackageBody },
  idempotencyKey: string,
): Promise<{ data?: ServicePackage }> {
  return input.packageId === null
    ? request('catalogPackagesCreate', { body: input.body, idempotencyKey, encryption: 'auto' })
    : request('catalogPackagesUpdate', {
        params: { packageId: input.packageId },
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      });
}

export function copyPackage(
  input: { packageId: string; body: { newPackageCode: string; newName: string } },
  idempotencyKey: string,
): Promise<unknown> {
  return request('catalogPackagesCopy', {
    params: { packageId: input.packageId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export function changePackageStatus(
  input: { packageId: string; body: { reason: string; status: string } },
  idempotencyKey: string,
): Promise<unknown> {
  return request('catalogPackagesUpdateStatus', {
    params: { packageId: input.packageId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export function deletePackage(
  input: { packageId: string; body: { reason: string } },
  idempotencyKey: string,
): Promise<unknown> {
  return request('catalogPackagesDelete', {
    params: { packageId: input.packageId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export async function fetchPackageFields(packageId: string, signal?: AbortSignal) {
  const envelope = await request<{ data?: PackageField[] }>('catalogPackageFieldsList', {
    params: { packageId },
    encryption: 'auto',
    signal,
  });
  return envelope.data ?? [];
}

export function savePackageField(
  input: { packageId: string; fieldId: string | null; body: FieldBody },
  idempotencyKey: string,
): Promise<unknown> {
  return input.fieldId === null
    ? request('catalogPackageFieldsCreate', {
        params: { packageId: input.packageId },
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      })
    : request('catalogPackageFieldsUpdate', {
        params: { fieldId: input.fieldId },
        body: input.body,
        idempotencyKey,
        encryption: 'auto',
      });
}

export function changePackageFieldStatus(
  input: { fieldId: string; body: { status: string; reason: string } },
  idempotencyKey: string,
): Promise<unknown> {
  return request('catalogPackageFieldsUpdateStatus', {
    params: { fieldId: input.fieldId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}

export function reorderPackageFields(
  input: { packageId: string; body: { items: { fieldId: string; sortOrder: number }[] } },
  idempotencyKey: string,
): Promise<unknown> {
  return request('catalogPackageFieldsReorder', {
    params: { packageId: input.packageId },
    body: input.body,
    idempotencyKey,
    encryption: 'auto',
  });
}
