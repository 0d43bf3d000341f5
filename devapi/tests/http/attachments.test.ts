import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { at, startDevapi, type Devapi } from './lib/devapi';

const UPLOAD = '/admin/communication-center/v1/attachments';
const MiB = 1048576;

let api: Devapi;
let supportToken: string;
let dispatcherToken: string;
let auditorToken: string;
beforeAll(async () => {
  api = await startDevapi();
  supportToken = (await api.login('support@krov.local')).token;
  dispatcherToken = (await api.login('dispatcher@krov.local')).token;
  auditorToken = (await api.login('auditor@krov.local')).token;
});
afterAll(async () => {
  await api.stop();
});

/** "attachments/files": chat attachment records and their stored bytes. */
async function storedChatFiles(): Promise<string> {
  const [row] = await api.readStore<{ counts: string }>(
    "SELECT (SELECT COUNT(*) FROM chat_attachments) || '/' || " +
      '(SELECT COUNT(*) FROM business_files WHERE purpose = ?) AS counts',
    'CHAT_ATTACHMENT',
  );
  return row?.counts ?? '';
}

// A PNG signature followed by bytes of every value, so any text mangling shows.
function pngBytes(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  for (let i = 8; i < size; i++) bytes[i] = (i * 31 + 7) % 256;
  return bytes;
}

async function upload(
  bytes: Uint8Array,
  filename: string,
  type: string,
  token: string | null = supportToken,
) {
  const form = new FormData();
  form.append('file', new Blob([new Uint8Array(bytes)], { type }), filename);
  const res = await fetch(api.origin + UPLOAD, {
    method: 'POST',
    headers: token ? { authorization: `Bearer ${token}` } : {},
    body: form,
  });
  const text = await res.text();
  return { status: res.status, json: JSON.parse(text) as unknown };
}

async function accessUrl(documentId: string, token = supportToken) {
  return api.call('GET', `${UPLOAD}/${documentId}/access-url`, { token });
}

describe('chat attachment upload', () => {
  it('stores an image and serves the same bytes through its signed address', async () => {
    const bytes = pngBytes(300_000);
    const reply = await upload(bytes, '截图 1.png', 'image/png');
    expect(reply.status).toBe(200);
    expect(at(reply.json, 'data')).toMatchObject({
      purpose: 'CHAT_ATTACHMENT',
      mediaType: 'IMAGE',
      mimeType: 'image/png',
      originalFilename: '截图 1.png',
      sizeBytes: '300000',
      validationStatus: 'PASSED',
    });
    const id = String(at(reply.json, 'data.documentId'));

    const address = await accessUrl(id);
    expect(address.status).toBe(200);
    const url = String(at(address.json, 'data.url'));
    expect(url.startsWith(api.origin + '/')).toBe(true);
    const file = await fetch(url);
    expect(file.status).toBe(200);
    expect(file.headers.get('content-type')).toBe('image/png');
    expect(Buffer.from(await file.arrayBuffer()).equals(Buffer.from(bytes))).toBe(true);

    // A tampered signature is refused (its first character changed, whatever it was).
    const tampered = url.replace(/signature=(.)/, (_, c: string) =>
      c === '0' ? 'signature=1' : 'signature=0',
    );
    expect(tampered).not.toBe(url);
    expect((await fetch(tampered)).status).toBe(403);

    // The address hand-out is audited under the communication module.
    const audit = await api.readStore<{ module: string; action: string }>(
      'SELECT module, action FROM audit_logs WHERE target_id = ?',
      id,
    );
    expect(audit).toEqual([{ module: 'COMMUNICATION', action: 'CHAT_ATTACHMENT_ACCESS_ISSUED' }]);
  });

  it('marks bytes that are not what the type claims as rejected', async () => {
    const reply = await upload(new TextEncoder().encode('not a pdf'), 'a.pdf', 'application/pdf');
    expect(reply.status).toBe(200);
    expect(at(reply.json, 'data.validationStatus')).toBe('REJECTED');
  });

  it.each([
    [
      'a disallowed type',
      new Uint8Array([1, 2, 3]),
      'run.exe',
      'application/x-msdownload',
      415,
      '仅支持 JPG、PNG、WebP、MP4、MOV、PDF 和 UTF-8 TXT 文件',
    ],
    [
      'an extension that does not match the type',
      pngBytes(100),
      'a.jpg',
      'image/png',
      415,
      '仅支持 JPG、PNG、WebP、MP4、MOV、PDF 和 UTF-8 TXT 文件',
    ],
    ['an empty file', new Uint8Array(0), 'a.txt', 'text/plain', 400, '附件不能为空'],
    [
      'an image over 10 MB',
      pngBytes(10 * MiB + 1),
      'big.png',
      'image/png',
      413,
      '图片附件不能超过 10 MB',
    ],
  ])('refuses %s and stores nothing', async (_case, bytes, name, type, status, message) => {
    const before = await storedChatFiles();
    const reply = await upload(bytes, name, type);
    expect(reply.status).toBe(status);
    expect(at(reply.json, 'error.message')).toBe(message);
    expect(await storedChatFiles()).toBe(before);
  });

  it('refuses a body that is not a multipart form with one file', async () => {
    const reply = await api.call('POST', UPLOAD, { token: supportToken, body: { file: 'x' } });
    expect(reply.status).toBe(400);
    expect(at(reply.json, 'error.code')).toBe('CHAT_ATTACHMENT_FORM_INVALID');
  });

  it.each([
    ['no token', null, 401],
    ['a reader without reply rights', 'auditor', 403],
  ])('refuses a caller with %s and stores nothing', async (_case, who, status) => {
    const before = await storedChatFiles();
    const token = who === 'auditor' ? auditorToken : null;
    const reply = await upload(pngBytes(100), 'a.png', 'image/png', token);
    expect(reply.status).toBe(status);
    expect(await storedChatFiles()).toBe(before);
  });
});

describe('unsent attachments', () => {
  it('are visible and deletable by their uploader only', async () => {
    const reply = await upload(new TextEncoder().encode('备注'), 'note.txt', 'text/plain');
    const id = String(at(reply.json, 'data.documentId'));
    expect((await accessUrl(id, dispatcherToken)).status).toBe(404);
    const byOther = await api.call('DELETE', `${UPLOAD}/${id}`, { token: dispatcherToken });
    expect(byOther.status).toBe(404);

    const removed = await api.call('DELETE', `${UPLOAD}/${id}`, { token: supportToken });
    expect(removed.status).toBe(200);
    expect((await accessUrl(id)).status).toBe(404);
  });
});
