import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

let api: Devapi;
let token: string;
beforeAll(async () => {
  api = await startDevapi();
  token = (await api.login('admin@krov.local')).token;
});
afterAll(() => api.stop());

const PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000002000000030802000000' +
    '00000000000000000049454e44ae426082',
  'hex',
);

interface Session {
  uploadId: string;
  url: string;
  fields: Record<string, string>;
}

const write = (method: string, path: string, body?: unknown) =>
  api.call(method, path, {
    token,
    headers: { 'idempotency-key': crypto.randomUUID() },
    ...(body === undefined ? {} : { body }),
  });

async function startUpload(name: string, mime: string, bytes: Buffer, extra: object = {}) {
  const reply = await write('POST', '/esports/v1/material-assets/uploads', {
    originalFilename: name,
    declaredMimeType: mime,
    sizeBytes: String(bytes.length),
    title: `测试素材 ${name}`,
    folderId: null,
    tags: ['测试', '英雄'],
    ...extra,
  });
  expect(reply.status, reply.text).toBe(200);
  return at(reply.json, 'data') as Session;
}

function sendFile(session: Session, bytes: Buffer, fields = session.fields, name = 'file.bin') {
  const form = new FormData();
  for (const [key, value] of Object.entries(fields)) form.append(key, value);
  form.append('file', new Blob([new Uint8Array(bytes)]), name);
  return fetch(session.url, { method: 'POST', body: form, headers: { origin: 'krov://app' } });
}

async function settle(uploadId: string) {
  for (let i = 0; i < 100; i += 1) {
    const reply = await api.call('GET', `/esports/v1/material-assets/uploads/${uploadId}`, {
      token,
    });
    const status = at(reply.json, 'data.status');
    if (status !== 'VALIDATING') return at(reply.json, 'data') as Record<string, unknown>;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('validation never finished');
}

async function uploadAsset(name: string, mime: string, bytes: Buffer) {
  const session = await startUpload(name, mime, bytes);
  expect((await sendFile(session, bytes, session.fields, name)).status).toBe(204);
  expect(
    (await write('POST', `/esports/v1/material-assets/uploads/${session.uploadId}/complete`))
      .status,
  ).toBe(200);
  return settle(session.uploadId);
}

describe('material uploads', () => {
  it('refuses types outside the library and sizes over the kind limit before any storage', async () => {
    const gif = await write('POST', '/esports/v1/material-assets/uploads', {
      originalFilename: 'a.gif',
      declaredMimeType: 'image/gif',
      sizeBytes: '10',
      title: '动图',
    });
    expect(gif.status).toBe(422);
    expect(at(gif.json, 'error.code')).toBe('MATERIAL_MIME_NOT_ALLOWED');
    const huge = await write('POST', '/esports/v1/material-assets/uploads', {
      originalFilename: 'a.png',
      declaredMimeType: 'image/png',
      sizeBytes: String(200 * 1024 * 1024),
      title: '超大图片',
    });
    expect(at(huge.json, 'error.code')).toBe('MATERIAL_FILE_TOO_LARGE');
    const reader = (await api.login('auditor@krov.local')).token;
    const denied = await api.call('POST', '/esports/v1/material-assets/uploads', {
      token: reader,
      body: {
        originalFilename: 'a.png',
        declaredMimeType: 'image/png',
        sizeBytes: '1',
        title: 'x',
      },
    });
    expect(denied.status).toBe(403);
  });

  it('takes one signed, unexpired POST of the declared size from the console origin', async () => {
    const session = await startUpload('hero.png', 'image/png', PNG);
    expect(session.url).toBe(`${api.origin}/kr-esports-storage/materials/${session.uploadId}`);

    const preflight = await fetch(session.url, {
      method: 'OPTIONS',
      headers: {
        origin: 'krov://app',
        'access-control-request-method': 'POST',
        'access-control-request-headers': 'content-type',
      },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe('krov://app');
    expect(preflight.headers.get('access-control-allow-methods')).toContain('POST');

    const complete = () =>
      write('POST', `/esports/v1/material-assets/uploads/${session.uploadId}/complete`);
    const early = await complete();
    expect(early.status).toBe(409);
    expect(at(early.json, 'error.code')).toBe('MATERIAL_UPLOAD_NOT_RECEIVED');

    const forged = await sendFile(session, PNG, { ...session.fields, signature: 'a'.repeat(64) });
    expect(forged.status).toBe(403);
    expect(forged.headers.get('access-control-allow-origin')).toBe('krov://app');
    const shorter = await sendFile(session, PNG.subarray(0, PNG.length - 1));
    expect(shorter.status).toBe(422);
    const sent = await sendFile(session, PNG);
    expect(sent.status).toBe(204);
    expect(sent.headers.get('access-control-allow-origin')).toBe('krov://app');
    const again = await sendFile(session, PNG);
    expect(again.status).toBe(409);

    expect((await complete()).status).toBe(200);
    const done = await settle(session.uploadId);
    expect(done.status).toBe('COMPLETED');
    const asset = done.materialAsset as Record<string, unknown>;
    expect(asset).toMatchObject({
      status: 'ACTIVE',
      isPublic: false,
      version: 1,
      kind: 'IMAGE',
      width: 2,
      height: 3,
      sizeBytes: String(PNG.length),
      sha256: createHash('sha256').update(PNG).digest('hex'),
    });
    expect((asset.tags as { name: string }[]).map((t) => t.name)).toEqual(['测试', '英雄']);
    const stored = await api.readStore<{ purpose: string; status: string }>(
      'SELECT f.purpose, f.status FROM material_assets a JOIN business_files f ON f.id = a.file_id WHERE a.document_id = ?',
      asset.documentId as string,
    );
    expect(stored).toEqual([{ purpose: 'MATERIAL', status: 'CONFIRMED' }]);
  });

  it('fails text sent under a picture name and keeps none of its bytes', async () => {
    const text = Buffer.from('这不是图片');
    const done = await uploadAsset('fake.png', 'image/png', text);
    expect(done.status).toBe('FAILED');
    expect(done.failure).toMatchObject({ code: 'MATERIAL_CONTENT_MISMATCH' });
    const kept = await api.readStore<{ n: number }>(
      "SELECT COUNT(*) AS n FROM business_files WHERE purpose = 'MATERIAL' AND status = 'QUARANTINED'",
    );
    expect(kept).toEqual([{ n: 0 }]);
  });

  it('expires a session that is not sent in time', async () => {
    const session = await startUpload('late.txt', 'text/plain', Buffer.from('迟到'));
    await api.call('POST', '/dev/v1/clock/advance', { body: { seconds: 16 * 60 } });
    // Sign-ins do not outlive the jump either.
    token = (await api.login('admin@krov.local')).token;
    const late = await sendFile(session, Buffer.from('迟到'));
    expect(late.status).toBe(403);
    const read = await api.call('GET', `/esports/v1/material-assets/uploads/${session.uploadId}`, {
      token,
    });
    expect(at(read.json, 'data.status')).toBe('EXPIRED');
    expect(at(read.json, 'data.failure.code')).toBe('MATERIAL_UPLOAD_EXPIRED');
  });

  it('holds validation while the test control says so', async () => {
    await api.call('POST', '/dev/v1/material-validation', { body: { hold: true } });
    const session = await startUpload('held.txt', 'text/plain', Buffer.from('等待校验'));
    await sendFile(session, Buffer.from('等待校验'));
    await write('POST', `/esports/v1/material-assets/uploads/${session.uploadId}/complete`);
    await new Promise((resolve) => setTimeout(resolve, 900));
    const waiting = await api.call(
      'GET',
      `/esports/v1/material-assets/uploads/${session.uploadId}`,
      {
        token,
      },
    );
    expect(at(waiting.json, 'data.status')).toBe('VALIDATING');
    await api.call('POST', '/dev/v1/material-validation', { body: { hold: false } });
    expect((await settle(session.uploadId)).status).toBe('COMPLETED');
  });
});

describe('material assets', () => {
  it('serves a public address without sign-in until it is turned off', async () => {
    const done = await uploadAsset('public.png', 'image/png', PNG);
    const asset = done.materialAsset as { documentId: string; version: number };
    const path = `/esports/v1/material-assets/${asset.documentId}`;
    const stale = await write('PATCH', path, {
      expectedVersion: asset.version + 1,
      isPublic: true,
    });
    expect(stale.status).toBe(409);
    expect(at(stale.json, 'error.message')).toBeTruthy();
    const published = await write('PATCH', path, {
      expectedVersion: asset.version,
      isPublic: true,
    });
    expect(published.status).toBe(200);
    const publicUrl = at(published.json, 'data.publicUrl') as string;
    expect(at(published.json, 'data.version')).toBe(2);
    const served = await fetch(publicUrl);
    expect(served.status).toBe(200);
    expect(Buffer.from(await served.arrayBuffer()).equals(PNG)).toBe(true);
    const hidden = await write('PATCH', path, { expectedVersion: 2, isPublic: false });
    expect(at(hidden.json, 'data.publicUrl')).toBeNull();
    expect((await fetch(publicUrl)).status).toBe(404);
  });

  it('signs private addresses for active assets only and restores within 30 days', async () => {
    const list = await api.call('GET', '/esports/v1/material-assets?status=ARCHIVED&pageSize=50', {
      token,
    });
    const archived = at(list.json, 'data') as {
      documentId: string;
      version: number;
      archivedAt: string;
    }[];
    expect(archived.length).toBe(2);
    const [recent, old] = [...archived].sort((a, b) => b.archivedAt.localeCompare(a.archivedAt));
    const denied = await api.call(
      'GET',
      `/esports/v1/material-assets/${recent!.documentId}/access-url?variant=original`,
      { token },
    );
    expect(denied.status).toBe(409);
    const restored = await write(
      'POST',
      `/esports/v1/material-assets/${recent!.documentId}/restore`,
      {
        expectedVersion: recent!.version,
      },
    );
    expect(at(restored.json, 'data.status')).toBe('ACTIVE');
    const signed = await api.call(
      'GET',
      `/esports/v1/material-assets/${recent!.documentId}/access-url?variant=original`,
      { token },
    );
    expect(signed.status).toBe(200);
    const file = await fetch(at(signed.json, 'data.url') as string, {
      headers: { origin: 'krov://app' },
    });
    expect(file.status).toBe(200);
    expect(file.headers.get('access-control-allow-origin')).toBe('krov://app');

    const tooLate = await write('POST', `/esports/v1/material-assets/${old!.documentId}/restore`, {
      expectedVersion: old!.version,
    });
    expect(tooLate.status).toBe(410);
    expect(at(tooLate.json, 'error.code')).toBe('MATERIAL_RESTORE_WINDOW_PASSED');
    const gone = await api.readStore(
      'SELECT id FROM material_assets WHERE document_id = ?',
      old!.documentId,
    );
    expect(gone).toEqual([]);
  });

  it('filters by query, folder, kind and tag', async () => {
    const count = async (query: string) =>
      at(
        (await api.call('GET', `/esports/v1/material-assets?${query}`, { token })).json,
        'meta.total',
      );
    expect(await count(`status=ACTIVE&query=${encodeURIComponent('英雄海报')}`)).toBe(2);
    expect(await count(`query=${encodeURIComponent('SC2026100002')}`)).toBe(1);
    expect(await count('status=ACTIVE&kind=AUDIO')).toBe(3);
    expect(await count(`status=ACTIVE&tags=${encodeURIComponent('音效')}`)).toBe(3);
    const rootOnly = await api.call(
      'GET',
      '/esports/v1/material-assets?status=ACTIVE&folderId=ROOT',
      { token },
    );
    const items = at(rootOnly.json, 'data') as { folder: unknown }[];
    expect(items.length).toBeGreaterThan(0);
    expect(items.every((a) => a.folder === null)).toBe(true);
    const bad = await api.call('GET', '/esports/v1/material-assets?kind=GIF', { token });
    expect(bad.status).toBe(400);
  });
});

describe('material folders', () => {
  it('keeps sibling names unique, refuses cycles and deletes only empty folders', async () => {
    const make = async (name: string, parentId: string | null) => {
      const reply = await write('POST', '/esports/v1/material-folders', {
        name,
        parentId,
        sortOrder: 0,
      });
      return reply;
    };
    const top = at((await make('测试目录', null)).json, 'data') as {
      documentId: string;
      version: number;
    };
    expect((await make('测试目录', null)).status).toBe(409);
    const child = at((await make('子目录', top.documentId)).json, 'data') as { documentId: string };
    const cycle = await write('PATCH', `/esports/v1/material-folders/${top.documentId}`, {
      expectedVersion: top.version,
      name: '测试目录',
      parentId: child.documentId,
      sortOrder: 0,
    });
    expect(cycle.status).toBe(422);
    expect(at(cycle.json, 'error.code')).toBe('MATERIAL_FOLDER_PARENT_INVALID');
    const self = await write('PATCH', `/esports/v1/material-folders/${top.documentId}`, {
      expectedVersion: top.version,
      parentId: top.documentId,
    });
    expect(self.status).toBe(422);
    const notEmpty = await write('DELETE', `/esports/v1/material-folders/${top.documentId}`);
    expect(notEmpty.status).toBe(409);
    expect(at(notEmpty.json, 'error.code')).toBe('MATERIAL_FOLDER_NOT_EMPTY');
    expect((await write('DELETE', `/esports/v1/material-folders/${child.documentId}`)).status).toBe(
      200,
    );
    expect((await write('DELETE', `/esports/v1/material-folders/${top.documentId}`)).status).toBe(
      200,
    );
    const tree = await api.call('GET', '/esports/v1/material-folders', { token });
    const names = (at(tree.json, 'data') as { name: string; children: { path: string }[] }[]).map(
      (f) => f.name,
    );
    expect(names).not.toContain('测试目录');
    const main = (at(tree.json, 'data') as { name: string; children: { path: string }[] }[])[0]!;
    expect(main.children[0]!.path).toBe('主视觉素材 / 英雄海报');
  });
});
