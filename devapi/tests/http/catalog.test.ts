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
