import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
const tokens: Record<string, string> = {};
beforeAll(async () => {
  api = await startDevapi();
  for (const who of ['admin', 'auditor']) {
    tokens[who] = (await api.login(`${who}@krov.local`)).token;
  }
});
afterAll(() => api.stop());

interface Named {
  documentId: string;
  name: string;
  status: string;
}
interface GameRow extends Named {
  code: string;
  version: number;
  attributeConfigVersion: number;
  serviceTypes: Named[];
  packages: Named[];
  extraAttributes: Named[];
}

const send = (method: string, path: string, body: unknown, who = 'admin') =>
  api.call(method, path, { token: tokens[who], body });

async function games(query = ''): Promise<GameRow[]> {
  const reply = await api.call('GET', `/esports/v1/games?pageSize=100${query}`, {
    token: tokens.auditor,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as GameRow[];
}
const gameByCode = async (code: string) => (await games()).find((g) => g.code === code);
const errorOf = (reply: { status: number; json: unknown }) => ({
  status: reply.status,
  code: at(reply.json, 'error.code'),
  message: at(reply.json, 'error.message'),
});

describe('games', () => {
  it('lists the seeded games with what they relate to, and every seeded order game', async () => {
    const list = await games();
    expect(list.map((g) => g.code)).toContain('honor-of-kings');
    const hok = list.find((g) => g.code === 'honor-of-kings');
    expect(hok?.serviceTypes.map((t) => t.name)).toEqual(['段位代练', '娱乐陪玩', '上分护航']);
    expect(hok?.packages.length).toBeGreaterThan(0);
    expect(hok?.extraAttributes.map((a) => a.name)).toEqual(['排位赛', '娱乐模式']);
    const orderGames = await api.readStore<{ document_id: string }>(
      'SELECT DISTINCT g.document_id FROM orders o JOIN games g ON g.id = o.game_id',
    );
    const ids = new Set(list.map((g) => g.documentId));
    expect(orderGames.length).toBeGreaterThan(0);
    for (const row of orderGames) expect(ids).toContain(row.document_id);
    // The keyword is matched literally: "%" finds nothing.
    expect(await games('&keyword=%25')).toEqual([]);
    expect((await games('&keyword=KINGS')).map((g) => g.code)).toEqual(['honor-of-kings']);
    expect((await games('&status=DISABLED')).map((g) => g.code)).toEqual(['naraka']);
  });

  it.each([
    {
      body: { code: '1abc', name: '游戏', sortOrder: 0 },
      error: {
        status: 422,
        code: 'CATALOG_CODE_INVALID',
        message: '商品编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位',
      },
    },
    {
      body: { code: 'ok-code', name: '  ', sortOrder: 0 },
      error: { status: 422, code: 'CATALOG_NAME_INVALID', message: '游戏名称需填写 1-80 个字' },
    },
    {
      body: { code: 'honor-of-kings', name: '重复', sortOrder: 0 },
      error: {
        status: 409,
        code: 'CATALOG_GAME_CODE_EXISTS',
        message: '商品编码已存在，请换一个编码',
      },
    },
    {
      body: { code: 'with-icon', name: '带图标', sortOrder: 0, iconFileId: 'no-such-file' },
      error: {
        status: 422,
        code: 'CATALOG_IMAGE_NOT_FOUND',
        message: '图片文件不存在或不是商品素材图片',
      },
    },
  ])('refuses $body.code / $body.name', async ({ body, error }) => {
    expect(errorOf(await send('POST', '/esports/v1/games', body))).toEqual(error);
  });

  it('refuses an order evidence file as a game icon', async () => {
    const [file] = await api.readStore<{ document_id: string }>(
      'SELECT document_id FROM business_files WHERE order_id IS NOT NULL LIMIT 1',
    );
    const reply = await send('POST', '/esports/v1/games', {
      code: 'evidence-icon',
      name: '证据图标',
      sortOrder: 0,
      iconFileId: file?.document_id,
    });
    expect(errorOf(reply).code).toBe('CATALOG_IMAGE_NOT_FOUND');
  });

  it('creates a disabled game, refuses to enable it without a service type, keeps its code', async () => {
    const created = await send('POST', '/esports/v1/games', {
      code: ' Delta-Force ',
      name: '三角洲行动',
      intro: '  ',
      sortOrder: 5,
      featured: true,
    });
    expect(created.status).toBe(200);
    expect(at(created.json, 'data')).toMatchObject({
      code: 'delta-force',
      status: 'DISABLED',
      intro: null,
      featured: true,
    });
    const id = String(at(created.json, 'data.documentId'));

    const enable = await send('POST', `/esports/v1/games/${id}/status`, {
      status: 'ENABLED',
      reason: '上线',
    });
    expect(errorOf(enable)).toEqual({
      status: 422,
      code: 'CATALOG_GAME_SERVICE_TYPE_REQUIRED',
      message: '启用失败：游戏本身或其属性至少需要绑定一个已启用的服务类型',
    });
    const renamed = await send('PATCH', `/esports/v1/games/${id}`, {
      code: 'delta-force-2',
      name: '三角洲',
      sortOrder: 1,
    });
    expect(errorOf(renamed).code).toBe('CATALOG_CODE_IMMUTABLE');
    const edited = await send('PATCH', `/esports/v1/games/${id}`, {
      code: 'delta-force',
      name: '三角洲行动 · 新',
      sortOrder: 1,
    });
    expect(at(edited.json, 'data')).toMatchObject({ name: '三角洲行动 · 新', version: 2 });
    const stale = await send('PATCH', `/esports/v1/games/${id}`, {
      code: 'delta-force',
      name: '再改',
      sortOrder: 1,
      expectedVersion: 1,
    });
    expect(errorOf(stale)).toMatchObject({ status: 409, code: 'CATALOG_GAME_VERSION_CONFLICT' });
  });

  it('disables and enables a game with a reason, audited, and refuses the same status twice', async () => {
    const hok = await gameByCode('honor-of-kings');
    const path = `/esports/v1/games/${hok?.documentId}/status`;
    expect((await send('POST', path, { status: 'DISABLED', reason: '   ' })).status).toBe(400);
    expect((await send('POST', path, { status: 'DISABLED', reason: '维护' })).status).toBe(200);
    expect(errorOf(await send('POST', path, { status: 'DISABLED', reason: '维护' }))).toMatchObject(
      { status: 409, code: 'CATALOG_STATUS_UNCHANGED' },
    );
    const enabled = await send('POST', path, { status: 'ENABLED', reason: '维护结束' });
    expect(at(enabled.json, 'data.status')).toBe('ENABLED');
    const audit = await api.readStore<{ action: string; reason: string; module: string }>(
      'SELECT module, action, reason FROM audit_logs WHERE target_id = ? ORDER BY id',
      String(hok?.documentId),
    );
    expect(audit).toEqual([
      { module: 'CATALOG', action: 'GAME_STATUS_CHANGED', reason: '维护' },
      { module: 'CATALOG', action: 'GAME_STATUS_CHANGED', reason: '维护结束' },
    ]);
  });

  it('refuses to delete a game that orders refer to, with the count', async () => {
    const [row] = await api.readStore<{ document_id: string; orders: number }>(
      'SELECT g.document_id, COUNT(*) AS orders FROM orders o JOIN games g ON g.id = o.game_id ' +
        'GROUP BY g.id ORDER BY g.id LIMIT 1',
    );
    const reply = await send('DELETE', `/esports/v1/games/${row?.document_id}`, {
      reason: '不再运营该游戏',
    });
    expect(errorOf(reply)).toMatchObject({ status: 409, code: 'CATALOG_GAME_IN_USE' });
    expect(String(errorOf(reply).message)).toContain(`${row?.orders} 个订单`);
  });

  it('deletes a game with a reason of at least five characters, and audits it', async () => {
    const created = await send('POST', '/esports/v1/games', {
      code: 'short-lived',
      name: '短命游戏',
      sortOrder: 9,
    });
    const id = String(at(created.json, 'data.documentId'));
    const short = await send('DELETE', `/esports/v1/games/${id}`, { reason: ' 四个字符 ' });
    expect(short.status).toBe(400);
    const deleted = await send('DELETE', `/esports/v1/games/${id}`, { reason: '停止运营该游戏' });
    expect(deleted.status).toBe(200);
    expect(await gameByCode('short-lived')).toBeUndefined();
    const audit = await api.readStore<{ action: string; reason: string | null }>(
      'SELECT action, reason FROM audit_logs WHERE target_id = ? ORDER BY id',
      id,
    );
    expect(audit).toEqual([
      { action: 'GAME_CREATED', reason: null },
      { action: 'GAME_DELETED', reason: '停止运营该游戏' },
    ]);
  });

  it('lets catalog.read read but not write', async () => {
    const hok = await gameByCode('honor-of-kings');
    const writes = [
      send(
        'POST',
        '/esports/v1/games',
        { code: 'read-only', name: '只读', sortOrder: 0 },
        'auditor',
      ),
      send(
        'POST',
        `/esports/v1/games/${hok?.documentId}/status`,
        { status: 'DISABLED', reason: '停' },
        'auditor',
      ),
      send('DELETE', `/esports/v1/games/${hok?.documentId}`, { reason: '删除这个游戏' }, 'auditor'),
    ];
    for (const reply of await Promise.all(writes)) expect(reply.status).toBe(403);
  });
});

interface TypeRow extends Named {
  code: string;
  gameIds: string[];
  games: Named[];
  attributeIds: string[];
  packageCount: number;
}

async function serviceTypes(query = ''): Promise<TypeRow[]> {
  const reply = await api.call('GET', `/esports/v1/service-types?pageSize=100${query}`, {
    token: tokens.auditor,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as TypeRow[];
}

describe('service types', () => {
  it('lists the seeded types with their games, nodes and package count, and filters by game', async () => {
    const types = await serviceTypes();
    const rank = types.find((t) => t.code === 'rank-boost');
    expect(rank?.games.map((g) => g.name)).toEqual(['王者荣耀', '英雄联盟', '无畏契约']);
    expect(rank?.attributeIds.length).toBeGreaterThan(0);
    expect(rank?.packageCount).toBeGreaterThan(0);
    const coaching = types.find((t) => t.code === 'coaching');
    expect(coaching?.status).toBe('DISABLED');
    expect(coaching?.games.length).toBe(1);
    const hok = await gameByCode('honor-of-kings');
    const ofHok = await serviceTypes(`&gameId=${hok?.documentId}`);
    expect(ofHok.map((t) => t.code)).toEqual(['rank-boost', 'companion', 'escort']);
  });

  it('lets a game be enabled once an enabled type is mounted on it, and its deletion unbinds it', async () => {
    const game = await send('POST', '/esports/v1/games', {
      code: 'arena',
      name: '竞技场',
      sortOrder: 3,
    });
    const gameId = String(at(game.json, 'data.documentId'));
    const enable = () =>
      send('POST', `/esports/v1/games/${gameId}/status`, { status: 'ENABLED', reason: '上线' });
    expect((await enable()).status).toBe(422);

    const created = await send('POST', '/esports/v1/service-types', {
      code: 'Meng-Gong',
      name: '猛攻',
      intro: null,
      sortOrder: 1,
      gameIds: [gameId],
      attributeIds: [],
    });
    expect(at(created.json, 'data')).toMatchObject({
      code: 'meng-gong',
      status: 'ENABLED',
      gameIds: [gameId],
    });
    const typeId = String(at(created.json, 'data.documentId'));
    expect((await enable()).status).toBe(200);

    // Referenced by the game, the type cannot go.
    const refused = await send('DELETE', `/esports/v1/service-types/${typeId}`, {
      reason: '不再提供该服务',
    });
    expect(errorOf(refused)).toEqual({
      status: 409,
      code: 'CATALOG_SERVICE_TYPE_IN_USE',
      message: '服务类型仍被 1 个游戏、0 项属性及 0 种套餐引用，请先解除绑定',
    });

    // Deleting the game clears its bindings: the type is free to go then.
    expect(
      (await send('DELETE', `/esports/v1/games/${gameId}`, { reason: '下线竞技场' })).status,
    ).toBe(200);
    const after = (await serviceTypes()).find((t) => t.documentId === typeId);
    expect(after?.games).toEqual([]);
    expect(
      (await send('DELETE', `/esports/v1/service-types/${typeId}`, { reason: '不再提供该服务' }))
        .status,
    ).toBe(200);
    const audit = await api.readStore<{ action: string }>(
      'SELECT action FROM audit_logs WHERE target_id = ? ORDER BY id',
      typeId,
    );
    expect(audit.map((a) => a.action)).toEqual(['SERVICE_TYPE_CREATED', 'SERVICE_TYPE_DELETED']);
  });

  it('refuses bad input, unknown bindings, a changed code and a reused one', async () => {
    const rank = (await serviceTypes()).find((t) => t.code === 'rank-boost');
    const cases = [
      {
        reply: await send('POST', '/esports/v1/service-types', {
          code: 'x',
          name: '单字母',
          sortOrder: 0,
        }),
        code: 'CATALOG_CODE_INVALID',
      },
      {
        reply: await send('POST', '/esports/v1/service-types', {
          code: 'rank-boost',
          name: '重复',
          sortOrder: 0,
        }),
        code: 'CATALOG_SERVICE_TYPE_CODE_EXISTS',
      },
      {
        reply: await send('POST', '/esports/v1/service-types', {
          code: 'ghost-bind',
          name: '幽灵',
          sortOrder: 0,
          gameIds: ['no-such-game'],
        }),
        code: 'CATALOG_GAME_NOT_FOUND',
      },
      {
        reply: await send('PATCH', `/esports/v1/service-types/${rank?.documentId}`, {
          code: 'rank-boost-2',
          name: '段位代练',
          sortOrder: 0,
        }),
        code: 'CATALOG_CODE_IMMUTABLE',
      },
    ];
    for (const { reply, code } of cases) expect(errorOf(reply).code).toBe(code);
  });

  it('changes a status with the reason given, once', async () => {
    const companion = (await serviceTypes()).find((t) => t.code === 'companion');
    const path = `/esports/v1/service-types/${companion?.documentId}`;
    expect(
      (await send('POST', `${path}/status`, { status: 'DISABLED', reason: '停用服务类型' })).status,
    ).toBe(200);
    expect(
      errorOf(await send('POST', `${path}/status`, { status: 'DISABLED', reason: '再停' })).status,
    ).toBe(409);
    expect(
      (await send('POST', `${path}/status`, { status: 'ENABLED', reason: '启用服务类型' })).status,
    ).toBe(200);
  });
});

interface TreeNode {
  documentId: string;
  code: string;
  name: string;
  serviceTypes: { documentId: string }[];
  children: TreeNode[];
  [key: string]: unknown;
}
interface Tree {
  nodes: TreeNode[];
  configVersion: number;
  optionLinks: unknown;
}

const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

async function upload(bytes: Buffer, filename: string, type: string, who = 'admin') {
  const form = new FormData();
  form.append('purpose', 'GAME_ATTRIBUTE_ASSET');
  form.append('file', new Blob([new Uint8Array(bytes)], { type }), filename);
  const res = await fetch(`${api.origin}/esports/v1/games/attribute-assets/images`, {
    method: 'POST',
    headers: { authorization: `Bearer ${tokens[who]}` },
    body: form,
  });
  const text = await res.text();
  return { status: res.status, json: text ? (JSON.parse(text) as unknown) : undefined };
}

// A tree as the console sends it back: every node with its ids, nothing else changed.
type FileRef = { documentId: string } | null;
function asPayload(node: TreeNode, root: boolean): Record<string, unknown> {
  const { icon, assets, serviceTypes, options, children, ...rest } = node as TreeNode & {
    icon: FileRef;
    assets: { documentId: string }[];
    options: { icon: FileRef; assets: { documentId: string }[] }[];
  };
  return {
    ...rest,
    iconFileId: icon?.documentId ?? null,
    assetFileIds: assets.map((a) => a.documentId),
    serviceTypeIds: serviceTypes.map((t) => t.documentId),
    moveToRoot: root,
    options: options.map(({ icon: optionIcon, assets: optionAssets, ...option }) => ({
      ...option,
      iconFileId: optionIcon?.documentId ?? null,
      assetFileIds: optionAssets.map((a) => a.documentId),
    })),
    children: children.map((child) => asPayload(child, false)),
  };
}

describe('attribute trees and images', () => {
  async function treeOf(gameId: string): Promise<Tree> {
    const reply = await api.call('GET', `/esports/v1/games/${gameId}/attribute-tree`, {
      token: tokens.auditor,
    });
    expect(reply.status).toBe(200);
    return at(reply.json, 'data') as Tree;
  }
  const save = (gameId: string, body: unknown) =>
    send('POST', `/esports/v1/games/${gameId}/attribute-tree/batch`, body);

  it('accepts a PNG and refuses a GIF, a ".png" holding text, 11 MB and a reader', async () => {
    const png = await upload(PNG, 'icon.png', 'image/png');
    expect(png.status).toBe(200);
    expect(at(png.json, 'data.documentId')).toEqual(expect.any(String));
    expect(String(at(png.json, 'data.url'))).toContain('/kr-esports-files/');
    const gif = await upload(Buffer.from('GIF89a....'), 'a.gif', 'image/gif');
    expect(errorOf(gif)).toMatchObject({ status: 415, code: 'CATALOG_IMAGE_TYPE_UNSUPPORTED' });
    const text = await upload(Buffer.from('not an image at all'), 'fake.png', 'image/png');
    expect(errorOf(text)).toMatchObject({ status: 422, code: 'CATALOG_IMAGE_CONTENT_MISMATCH' });
    const big = Buffer.concat([PNG, Buffer.alloc(11 * 1024 * 1024)]);
    expect((await upload(big, 'big.png', 'image/png')).status).toBe(413);
    expect((await upload(PNG, 'icon.png', 'image/png', 'auditor')).status).toBe(403);
  });

  it('saves the whole tree against the version read, refuses a stale one and a missing node', async () => {
    const hok = await gameByCode('honor-of-kings');
    const gameId = String(hok?.documentId);
    const before = await treeOf(gameId);
    const image = String(at((await upload(PNG, 'map.png', 'image/png')).json, 'data.documentId'));
    const nodes = before.nodes.map((n) => asPayload(n, true));
    (nodes[0]!.children as unknown[]).push({
      clientKey: 'attribute-new-child',
      code: 'king_rank',
      name: '王者段位',
      description: null,
      iconFileId: image,
      assetFileIds: [image],
      selectionMode: 'SINGLE',
      requiredOnCustomOrder: true,
      matchingBehavior: 'MATCH_REQUIRED',
      status: 'ENABLED',
      sortOrder: 9,
      serviceTypeIds: [],
      options: [{ code: 'glory', name: '荣耀王者', status: 'ENABLED', sortOrder: 0 }],
      children: [],
    });
    const saved = await save(gameId, {
      expectedVersion: before.configVersion,
      nodes,
      optionLinks: before.optionLinks,
    });
    expect(saved.status).toBe(200);
    const after = at(saved.json, 'data') as Tree;
    expect(after.configVersion).toBe(before.configVersion + 1);
    const added = after.nodes[0]!.children.find((n) => n.code === 'king_rank');
    expect(added).toMatchObject({ name: '王者段位', icon: { documentId: image } });
    // The untouched nodes kept what the payload echoed, including their limits.
    expect(after.nodes[1]).toEqual(before.nodes[1]);

    const stale = await save(gameId, {
      expectedVersion: before.configVersion,
      nodes,
      optionLinks: [],
    });
    expect(errorOf(stale)).toEqual({
      status: 409,
      code: 'CATALOG_ATTRIBUTE_TREE_VERSION_CONFLICT',
      message: '属性树已被其他管理员更新，请刷新后重试',
    });
    const missing = await save(gameId, {
      expectedVersion: after.configVersion,
      nodes: after.nodes.slice(1).map((n) => asPayload(n, true)),
      optionLinks: [],
    });
    expect(errorOf(missing)).toMatchObject({
      status: 422,
      code: 'CATALOG_ATTRIBUTE_TREE_INCOMPLETE',
    });
    const group = after.nodes.map((n) => asPayload(n, true));
    group[1] = { ...group[1], requiredOnCustomOrder: true, selectionMode: 'GROUP' };
    expect(
      errorOf(
        await save(gameId, { expectedVersion: after.configVersion, nodes: group, optionLinks: [] }),
      ),
    ).toEqual({
      status: 422,
      code: 'CATALOG_ATTRIBUTE_INVALID',
      message: '分组属性不能设置为下单必选',
    });
    const evidence = await api.readStore<{ document_id: string }>(
      'SELECT document_id FROM business_files WHERE order_id IS NOT NULL LIMIT 1',
    );
    const withEvidence = after.nodes.map((n) => asPayload(n, true));
    withEvidence[1] = { ...withEvidence[1], iconFileId: evidence[0]?.document_id };
    expect(
      errorOf(
        await save(gameId, {
          expectedVersion: after.configVersion,
          nodes: withEvidence,
          optionLinks: [],
        }),
      ).code,
    ).toBe('CATALOG_IMAGE_NOT_FOUND');
  });

  it('deletes a node with its subtree unless something depends on it, and bumps the version', async () => {
    const hok = await gameByCode('honor-of-kings');
    const gameId = String(hok?.documentId);
    const tree = await treeOf(gameId);
    const ranked = tree.nodes.find((n) => n.code === 'ranked')!;
    const refused = await send(
      'DELETE',
      `/esports/v1/games/${gameId}/attributes/${ranked.documentId}`,
      {
        reason: '调整属性结构',
      },
    );
    expect(errorOf(refused)).toMatchObject({ status: 409, code: 'CATALOG_ATTRIBUTE_IN_USE' });
    const added = ranked.children.find((n) => n.code === 'king_rank')!;
    const deleted = await send(
      'DELETE',
      `/esports/v1/games/${gameId}/attributes/${added.documentId}`,
      {
        reason: '调整属性结构',
      },
    );
    expect(deleted.status).toBe(200);
    const after = await treeOf(gameId);
    expect(after.configVersion).toBe(tree.configVersion + 1);
    expect(after.nodes.find((n) => n.code === 'ranked')!.children.map((n) => n.code)).not.toContain(
      'king_rank',
    );
    const options = await api.readStore<{ n: number }>(
      "SELECT COUNT(*) AS n FROM attribute_options WHERE code = 'glory'",
    );
    expect(options).toEqual([{ n: 0 }]);
  });
});

interface PackageRow extends Named {
  packageCode: string;
  configVersion: number;
  priceMinor: string;
  gameIds: string[];
  serviceTypeIds: string[];
  attributeIds: string[];
  completedOrderCount: number;
}
interface FieldRow {
  documentId: string;
  fieldKey: string;
  sortOrder: number;
}

async function packages(query = ''): Promise<PackageRow[]> {
  const reply = await api.call('GET', `/esports/v1/packages?pageSize=100${query}`, {
    token: tokens.auditor,
  });
  expect(reply.status).toBe(200);
  return at(reply.json, 'data') as PackageRow[];
}

const packageBody = (patch: Record<string, unknown> = {}) => ({
  allowDesignatedServiceProvider: true,
  costDeductionRateBps: 1250,
  deliveryStandard: '达到目标段位',
  estimatedDurationMinutes: 90,
  name: '测试套餐',
  packageCode: 'TEST_PACKAGE',
  priceMinor: '50',
  serviceContent: '代练到目标段位',
  attributeIds: [],
  gameIds: [],
  serviceTypeIds: [],
  sortOrder: 0,
  ownerPreparation: null,
  restrictionNote: null,
  summary: null,
  ...patch,
});

describe('packages and their order fields', () => {
  it('lists every package that seeded orders point at, a general-purpose one, and completed counts', async () => {
    const list = await packages();
    const codes = list.map((p) => p.packageCode);
    expect(codes).toContain('HOK_STAR_TO_KING');
    const general = list.find((p) => p.packageCode === 'GENERAL_VOICE_CHAT');
    expect(general).toMatchObject({ gameIds: [], attributeIds: [], serviceTypeIds: [] });
    const used = await api.readStore<{ document_id: string; completed: number }>(
      `SELECT p.document_id, SUM(o.status = 'COMPLETED') AS completed FROM orders o
       JOIN packages p ON p.id = o.package_id GROUP BY p.id`,
    );
    expect(used.length).toBeGreaterThan(0);
    for (const row of used) {
      expect(list.find((p) => p.documentId === row.document_id)?.completedOrderCount).toBe(
        row.completed,
      );
    }
  });

  it('creates a disabled package, saves it against its config version, copies and delists it', async () => {
    const rank = (await serviceTypes()).find((t) => t.code === 'rank-boost');
    const created = await send(
      'POST',
      '/esports/v1/packages',
      packageBody({ serviceTypeIds: [rank?.documentId] }),
    );
    expect(created.status).toBe(200);
    expect(at(created.json, 'data')).toMatchObject({
      status: 'DISABLED',
      priceMinor: '50',
      configVersion: 1,
    });
    const id = String(at(created.json, 'data.documentId'));
    const path = `/esports/v1/packages/${id}`;

    const saved = await send(
      'PATCH',
      path,
      packageBody({ name: '改名套餐', expectedConfigVersion: 1 }),
    );
    expect(at(saved.json, 'data')).toMatchObject({
      name: '改名套餐',
      configVersion: 2,
      serviceTypeIds: [],
    });
    const stale = await send('PATCH', path, packageBody({ expectedConfigVersion: 1 }));
    expect(errorOf(stale)).toEqual({
      status: 409,
      code: 'CATALOG_PACKAGE_VERSION_CONFLICT',
      message: '套餐配置已被其他管理员更新，请刷新后重试',
    });

    // A disabled service type cannot be newly bound.
    const coaching = (await serviceTypes()).find((t) => t.code === 'coaching');
    const disabledType = await send(
      'PATCH',
      path,
      packageBody({ expectedConfigVersion: 2, serviceTypeIds: [coaching?.documentId] }),
    );
    expect(errorOf(disabledType).code).toBe('CATALOG_SERVICE_TYPE_DISABLED');

    for (const key of ['region', 'account']) {
      const field = await send('POST', `${path}/fields`, {
        fieldKey: key,
        label: key,
        fieldType: 'TEXT',
        required: true,
        sensitive: false,
        placeholder: null,
        helpText: null,
        options: [],
        validationRules: {},
        sortOrder: key === 'region' ? 0 : 1,
      });
      expect(field.status).toBe(200);
    }
    const copy = await send('POST', `${path}/copy`, {
      newPackageCode: 'TEST_PACKAGE_COPY',
      newName: '副本',
    });
    expect(at(copy.json, 'data')).toMatchObject({
      packageCode: 'TEST_PACKAGE_COPY',
      status: 'DISABLED',
    });
    const copyFields = await send(
      'GET',
      `/esports/v1/packages/${String(at(copy.json, 'data.documentId'))}/fields`,
      undefined,
    );
    expect((at(copyFields.json, 'data') as FieldRow[]).map((f) => f.fieldKey)).toEqual([
      'region',
      'account',
    ]);

    expect(
      (await send('POST', `${path}/status`, { status: 'ENABLED', reason: '上架' })).status,
    ).toBe(200);
    expect(
      errorOf(await send('POST', `${path}/status`, { status: 'ENABLED', reason: '上架' })).status,
    ).toBe(409);
    expect((await send('DELETE', path, { reason: '测试数据清理' })).status).toBe(200);
    const left = await api.readStore<{ n: number }>(
      'SELECT COUNT(*) AS n FROM package_fields f JOIN packages p ON p.id = f.package_id WHERE p.document_id = ?',
      id,
    );
    expect(left).toEqual([{ n: 0 }]);
  });

  it.each([
    { patch: { packageCode: '1ABC' }, code: 'CATALOG_PACKAGE_CODE_INVALID' },
    { patch: { priceMinor: '0' }, code: 'CATALOG_PACKAGE_PRICE_INVALID' },
    { patch: { serviceContent: '  ' }, code: 'CATALOG_PACKAGE_INVALID' },
    { patch: { packageCode: 'HOK_STAR_TO_KING' }, code: 'CATALOG_PACKAGE_CODE_EXISTS' },
  ])('refuses $patch', async ({ patch, code }) => {
    expect(errorOf(await send('POST', '/esports/v1/packages', packageBody(patch))).code).toBe(code);
  });

  it('reorders exactly the package fields, refuses field rules and a package with orders', async () => {
    const hok = (await packages()).find((p) => p.packageCode === 'HOK_STAR_TO_KING');
    const path = `/esports/v1/packages/${hok?.documentId}`;
    const fields = at((await send('GET', `${path}/fields`, undefined)).json, 'data') as FieldRow[];
    expect(fields.map((f) => f.fieldKey)).toEqual([
      'gameServer',
      'gameAccount',
      'gamePassword',
      'contactPhone',
      'rankScreenshot',
    ]);
    const partial = await send('POST', `${path}/fields/reorder`, {
      items: fields.slice(1).map((f, sortOrder) => ({ fieldId: f.documentId, sortOrder })),
    });
    expect(errorOf(partial).code).toBe('CATALOG_PACKAGE_FIELD_ORDER_INVALID');
    const swapped = [fields[1]!, fields[0]!, ...fields.slice(2)];
    const reordered = await send('POST', `${path}/fields/reorder`, {
      items: swapped.map((f, sortOrder) => ({ fieldId: f.documentId, sortOrder })),
    });
    expect((at(reordered.json, 'data') as FieldRow[]).map((f) => f.fieldKey).slice(0, 2)).toEqual([
      'gameAccount',
      'gameServer',
    ]);
    const password = await send('POST', `${path}/fields`, {
      fieldKey: 'pin',
      label: '密码',
      fieldType: 'PASSWORD',
      sensitive: false,
      options: [],
    });
    expect(errorOf(password).message).toBe('密码字段必须标记为敏感信息');
    const repeated = await send('POST', `${path}/fields`, {
      fieldKey: 'mode',
      label: '模式',
      fieldType: 'TEXT',
      options: [
        { value: 'a', label: '甲' },
        { value: 'a', label: '乙' },
      ],
    });
    expect(errorOf(repeated).message).toBe('单选项 value 不能重复');
    const [withOrders] = await api.readStore<{ document_id: string }>(
      'SELECT p.document_id FROM packages p WHERE EXISTS (SELECT 1 FROM orders o WHERE o.package_id = p.id) LIMIT 1',
    );
    const refused = await send('DELETE', `/esports/v1/packages/${withOrders?.document_id}`, {
      reason: '不再售卖此套餐',
    });
    expect(errorOf(refused)).toMatchObject({ status: 409, code: 'CATALOG_PACKAGE_IN_USE' });
  });
});
