import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HostHttpError } from './errors';
import { createWebKitHost, type WebKitHost } from './webkitHost';

interface Sent {
  path: string;
  headers: Record<string, string>;
  body: BodyInit | null | undefined;
}

/** Stands in for the app scheme: records each POST and answers with the queued reply. */
function fakeScheme(answer: (sent: Sent) => Response | Promise<Response>) {
  const sent: Sent[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (path: string, init: RequestInit) => {
      const s = { path, headers: (init.headers ?? {}) as Record<string, string>, body: init.body };
      sent.push(s);
      return answer(s);
    }),
  );
  return sent;
}

const text = (status: number, body: string, headers: Record<string, string> = {}) =>
  new Response(body, { status, headers });

describe('WebKitHost', () => {
  let host: WebKitHost;

  beforeEach(() => {
    window.__KROV_HOST__ = { label: 'main' };
    host = createWebKitHost();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.__KROV_HOST__;
    delete window.__krovHostReceive;
  });

  it('needs the desktop host', () => {
    delete window.__KROV_HOST__;
    expect(() => createWebKitHost()).toThrow('desktop host');
  });

  it('invokes commands by name and rejects with the host text itself', async () => {
    const sent = fakeScheme((s) =>
      s.path.endsWith('acknowledge_windows_jump_list_action')
        ? text(200, 'true')
        : text(400, 'Windows 任务栏菜单仅允许在主窗口访问'),
    );
    await expect(host.invoke('acknowledge_windows_jump_list_action', { id: '7' })).resolves.toBe(
      true,
    );
    expect(sent[0]).toMatchObject({
      path: '/_host/invoke/acknowledge_windows_jump_list_action',
      body: '{"id":"7"}',
    });
    await expect(host.invoke('get_pending_windows_jump_list_action', {})).rejects.toBe(
      'Windows 任务栏菜单仅允许在主窗口访问',
    );
  });

  it('sends upload bytes raw with the two upload headers', async () => {
    const sent = fakeScheme(() =>
      text(200, JSON.stringify({ body: '{}', headers: [], status: 200, statusText: 'OK' })),
    );
    const bytes = new Uint8Array([0, 1, 2, 255]);
    await host.uploadAttachment(bytes, { url: 'http://h/admin/x?filename=a', authorization: null });
    expect(sent[0]!.headers).toEqual({
      'x-krov-upload-url': 'http://h/admin/x?filename=a',
      'x-krov-upload-authorization': '',
    });
    expect(sent[0]!.body).toBe(bytes);
  });

  it('delivers host events to listeners until they stop listening', () => {
    const got: unknown[] = [];
    const stop = host.listen('krov:admin-session-established', (p) => got.push(p));
    window.__krovHostReceive?.('krov:admin-session-established', { token: 't' });
    window.__krovHostReceive?.('krov:other', 1);
    stop();
    window.__krovHostReceive?.('krov:admin-session-established', { token: 'late' });
    expect(got).toEqual([{ token: 't' }]);
  });

  it('asks the host to intercept closing while a handler is registered', async () => {
    const sent = fakeScheme(() => text(200, 'null'));
    const handler = vi.fn();
    const stop = host.onCloseRequested(handler);
    window.__krovHostReceive?.('krov-host:close-requested', null);
    expect(handler).toHaveBeenCalledTimes(1);
    stop();
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(sent.map((s) => [s.path, s.body])).toEqual([
      ['/_host/facility/intercept-close', '{"enabled":true}'],
      ['/_host/facility/intercept-close', '{"enabled":false}'],
    ]);
  });

  it('asks the host whether a window exists before handing out its control', async () => {
    const sent = fakeScheme((s) => text(200, String(s.body).includes('"main"') ? 'true' : 'false'));
    const main = await host.findWindow('main');
    expect(await host.findWindow('login')).toBeNull();
    expect(sent.map((s) => s.body)).toEqual([
      '{"label":"main","op":"exists"}',
      '{"label":"login","op":"exists"}',
    ]);
    await main?.show();
    expect(sent[2]).toMatchObject({
      path: '/_host/facility/window',
      body: '{"label":"main","op":"show"}',
    });
  });

  it('reads the clipboard text through the facility, keeping it exactly', async () => {
    const sent = fakeScheme(() => text(200, JSON.stringify('订单 #42\n第二行')));
    await expect(host.clipboardReadText()).resolves.toBe('订单 #42\n第二行');
    expect(sent[0]?.path).toBe('/_host/facility/clipboard-read');
  });

  it('carries HTTP requests and replies through the facility', async () => {
    const meta = { status: 404, statusText: 'Not Found', headers: [['x-a', '1']] };
    const sent = fakeScheme(() =>
      text(200, 'reply body', { 'x-krov-http-response': encodeURIComponent(JSON.stringify(meta)) }),
    );
    const reply = await host.http({
      method: 'DELETE',
      url: 'http://127.0.0.1:10337/admin/x?名=1',
      headers: [['content-type', 'application/json']],
      body: '{"reason":"原因"}',
    });
    expect(reply.status).toBe(404);
    expect(reply.headers).toEqual([['x-a', '1']]);
    expect(new TextDecoder().decode(reply.body)).toBe('reply body');
    const sentMeta = JSON.parse(decodeURIComponent(sent[0]!.headers['x-krov-http']!));
    expect(sentMeta).toMatchObject({
      method: 'DELETE',
      url: 'http://127.0.0.1:10337/admin/x?名=1',
      headers: [['content-type', 'application/json']],
    });
    expect(sent[0]!.body).toBe('{"reason":"原因"}');
  });

  it('fails the reply when its body breaks off after the head', async () => {
    const meta = { status: 200, statusText: 'OK', headers: [] };
    const broken = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('first half'));
        controller.error(new Error('Connection reset'));
      },
    });
    fakeScheme(
      () =>
        new Response(broken, {
          headers: { 'x-krov-http-response': encodeURIComponent(JSON.stringify(meta)) },
        }),
    );
    const reply = host.http({ method: 'GET', url: 'http://h/admin/a', headers: [] });
    await expect(reply).rejects.toMatchObject({ kind: 'network' });
  });

  it('reports refusals by kind and cancels on abort', async () => {
    let release: (r: Response) => void = () => {};
    const sent = fakeScheme((s) =>
      s.path === '/_host/http' && sent.length > 1
        ? new Promise<Response>((done) => (release = done))
        : s.path === '/_host/http'
          ? text(400, '请求地址不在允许的范围内：x', { 'x-krov-http-failure': 'refused' })
          : text(200, 'null'),
    );
    const refused = host.http({ method: 'GET', url: 'https://x/other', headers: [] });
    await expect(refused).rejects.toBeInstanceOf(HostHttpError);
    await expect(refused).rejects.toMatchObject({ kind: 'refused' });

    const controller = new AbortController();
    const pending = host.http({
      method: 'GET',
      url: 'http://h/admin/a',
      headers: [],
      signal: controller.signal,
    });
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    const id = JSON.parse(decodeURIComponent(sent[1]!.headers['x-krov-http']!)).id as string;
    await vi.waitFor(() => expect(sent[2]).toMatchObject({ path: '/_host/facility/http-cancel' }));
    expect(JSON.parse(sent[2]!.body as string)).toEqual({ id });
    release(text(400, '请求已取消。', { 'x-krov-http-failure': 'cancelled' }));
  });
});
