import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api/errors';
import { reconnectDelay } from './backoff';
import { redactServerMessage, safeErrorText } from './errors';
import { createHarness, VALID_TICKET } from './testing/harness';
import { frame } from './testing/frames';
import { validateTicket } from './ticket';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('ticket validation', () => {
  it('sets the ticket on the connection address, replacing an old one', () => {
    const ticket = validateTicket(VALID_TICKET);
    const url = new URL(ticket.connectionUrl);
    expect(url.protocol).toBe('wss:');
    expect(url.searchParams.getAll('ticket')).toEqual([VALID_TICKET.ticket]);
  });

  it.each([
    ['no object', null, 'INVALID_TICKET', '实时连接票据无效'],
    ['a short ticket', { ticket: 't'.repeat(31) }, 'INVALID_TICKET', '实时连接票据无效'],
    ['a long ticket', { ticket: 't'.repeat(513) }, 'INVALID_TICKET', '实时连接票据无效'],
    ['a padded ticket', { ticket: ` ${'t'.repeat(40)}` }, 'INVALID_TICKET', '实时连接票据无效'],
    ['a bad expiry', { expiresAt: 'soon' }, 'INVALID_EXPIRY', '实时连接票据失效时间无效'],
    ['a lifetime of 9 s', { expiresInSeconds: 9 }, 'INVALID_EXPIRY', '实时连接票据有效期无效'],
    ['a lifetime of 301 s', { expiresInSeconds: 301 }, 'INVALID_EXPIRY', '实时连接票据有效期无效'],
    ['a lifetime of 1.5 s', { expiresInSeconds: 10.5 }, 'INVALID_EXPIRY', '实时连接票据有效期无效'],
    ['no address', { websocketUrl: 'not a url' }, 'INVALID_WEBSOCKET_URL', '实时连接地址无效'],
    [
      'an https address',
      { websocketUrl: 'https://127.0.0.1/realtime' },
      'UNSUPPORTED_WEBSOCKET_PROTOCOL',
      '实时连接地址协议无效',
    ],
    [
      'a plain ws address',
      { websocketUrl: 'ws://127.0.0.1:10338/realtime' },
      'INSECURE_WEBSOCKET_URL',
      '生产实时连接必须使用 WSS',
    ],
  ])('refuses %s', (_name, change, code, message) => {
    const data = change === null ? null : { ...VALID_TICKET, ...change };
    expect(() => validateTicket(data)).toThrow(expect.objectContaining({ code, message }));
  });
});

describe('reconnect schedule', () => {
  it.each([
    [0, 0, 0, 1000],
    [0, 1, 0, 1250],
    [1, 1, 0, 2500],
    [2, 1, 0, 5000],
    [3, 0.5, 0, 8500],
    [3, 1, 0, 9000],
    [4, 0, 0, 15000],
    [4, 1, 0, 15000],
    [9, 0.3, 0, 15000],
    [0, 0.999, 0, 1249],
    [0, 0, 3000, 3000],
    [2, 0, 30000, 30000],
  ])('attempt %i, random %f, minimum %i waits %i ms', (attempt, random, minimum, delay) => {
    expect(reconnectDelay(attempt, random, minimum)).toBe(delay);
  });
});

describe('safe error texts', () => {
  it.each([
    ['INVALID_TICKET', 'whatever', '实时连接票据无效'],
    ['REALTIME_SOCKET_CLOSED', undefined, '实时连接已断开，正在通过 HTTP 恢复状态'],
    ['HTTP_500', '服务暂时不可用', '实时连接暂时不可用'],
    ['REALTIME_CONNECT_FAILED', undefined, '实时连接暂时不可用'],
    ['INTERNAL_ERROR', '', '实时连接暂时不可用'],
    [
      'REALTIME_TICKET_EXPIRED',
      '票据 wss://rt.example.com/ws?ticket=abc 已过期',
      '票据 [已隐藏连接地址] 已过期',
    ],
    ['REALTIME_TICKET_INVALID', '无效 ticket=secret&x=1', '无效 ticket=[已隐藏]&x=1'],
    [
      'INTERNAL_ERROR',
      '见 http://a.example/x 与 HTTPS://b.example/y',
      '见 [已隐藏连接地址] 与 [已隐藏连接地址]',
    ],
  ])('%s with %j shows %j', (code, message, text) => {
    expect(safeErrorText(code, message)).toBe(text);
  });

  it('cuts server texts to 240 characters', () => {
    expect(Array.from(redactServerMessage('错'.repeat(300)))).toHaveLength(240);
  });
});

describe('connection state machine', () => {
  it('connects with a ticket, counts the epoch and raises STARTUP then CONNECTED', async () => {
    const h = createHarness();
    h.manager.setSession('ADMIN:1');
    expect(h.status()).toBe('CONNECTING');
    await h.connect();
    const snapshot = h.manager.getSnapshot();
    expect(snapshot.status).toBe('CONNECTED');
    expect(snapshot.connectionEpoch).toBe(1);
    expect(snapshot.identityKey).toBe('ADMIN:1');
    expect(snapshot.connectedAt).toBe('2026-12-14T07:39:00.000Z');
    expect(h.lastSocket().url).toContain(`ticket=${VALID_TICKET.ticket}`);
    expect(h.reconciles.map(([r]) => r)).toEqual(['STARTUP', 'CONNECTED']);
  });

  it('gives up a silent handshake after 10000 ms and reconnects on schedule', async () => {
    const h = createHarness();
    h.manager.setSession('ADMIN:1');
    await vi.advanceTimersByTimeAsync(9999);
    expect(h.status()).toBe('CONNECTING');
    await vi.advanceTimersByTimeAsync(1);
    const snapshot = h.manager.getSnapshot();
    expect(snapshot.status).toBe('DEGRADED');
    expect(snapshot.lastError).toMatchObject({
      code: 'REALTIME_HANDSHAKE_TIMEOUT',
      message: '实时连接已断开，正在通过 HTTP 恢复状态',
      retryable: true,
    });
    expect(snapshot.reconnects).toBe(1);
    expect(h.sockets[0]?.closed).toBe(true);
    expect(h.reconciles.at(-1)).toEqual(['HANDSHAKE_TIMEOUT', undefined]);
    expect(h.requestTicket).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(h.requestTicket).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.requestTicket).toHaveBeenCalledTimes(2);
  });

  it('waits 1, 2, 4, 8 and 15 s between failing attempts and resets after a success', async () => {
    const h = createHarness();
    const failing = () =>
      Promise.reject(new ApiError({ status: 502, code: 'HTTP_502', message: 'x' }));
    h.replies.push(failing, failing, failing, failing, failing);
    h.manager.setSession('ADMIN:1');
    const waits: number[] = [];
    for (let i = 0; i < 5; i += 1) {
      const before = h.requestTicket.mock.calls.length;
      let waited = 0;
      while (h.requestTicket.mock.calls.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 15000]);
    expect(h.manager.getSnapshot().lastError).toMatchObject({
      code: 'HTTP_502',
      message: '实时连接暂时不可用',
      retryable: true,
    });
    await h.connect();
    expect(h.manager.getSnapshot().reconnectAttempt).toBe(0);
    h.lastSocket().drop(1011);
    expect(h.manager.getSnapshot().lastError).toMatchObject({
      code: 'REALTIME_SOCKET_CLOSED',
      closeCode: 1011,
    });
    expect(h.reconciles.at(-1)).toEqual(['SOCKET_CLOSED', undefined]);
    await vi.advanceTimersByTimeAsync(999);
    expect(h.requestTicket).toHaveBeenCalledTimes(6);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.requestTicket).toHaveBeenCalledTimes(7);
  });

  it('honours Retry-After on 429 even beyond the cap', async () => {
    const h = createHarness();
    h.replies.push(() =>
      Promise.reject(
        new ApiError({ status: 429, code: 'HTTP_429', message: 'x', retryAfterMs: 20000 }),
      ),
    );
    h.manager.setSession('ADMIN:1');
    await vi.advanceTimersByTimeAsync(19999);
    expect(h.requestTicket).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.requestTicket).toHaveBeenCalledTimes(2);
  });

  it.each([
    [401, 'HTTP_401', true],
    [403, 'FORBIDDEN', true],
  ])(
    'blocks on a ticket refused with %i and reloads permissions',
    async (status, code, revoked) => {
      const h = createHarness();
      h.replies.push(() => Promise.reject(new ApiError({ status, code, message: 'x' })));
      h.manager.setSession('ADMIN:1');
      await vi.advanceTimersByTimeAsync(60000);
      expect(h.status()).toBe('BLOCKED');
      expect(h.manager.getSnapshot().lastError?.retryable).toBe(false);
      expect(h.accessRevoked).toHaveBeenCalledTimes(revoked ? 1 : 0);
      expect(h.requestTicket).toHaveBeenCalledTimes(1);
    },
  );

  it('blocks on invalid ticket data without revocation; retry() starts again from attempt 0', async () => {
    const h = createHarness();
    h.replies.push(() => Promise.resolve({ ...VALID_TICKET, expiresInSeconds: 301 }));
    h.manager.setSession('ADMIN:1');
    await vi.advanceTimersByTimeAsync(60000);
    expect(h.status()).toBe('BLOCKED');
    expect(h.manager.getSnapshot().lastError).toMatchObject({
      code: 'INVALID_EXPIRY',
      message: '实时连接票据有效期无效',
    });
    expect(h.accessRevoked).not.toHaveBeenCalled();
    expect(h.requestTicket).toHaveBeenCalledTimes(1);
    h.manager.retry();
    expect(h.status()).toBe('CONNECTING');
    expect(h.reconciles.at(-1)).toEqual(['MANUAL', undefined]);
    await h.connect();
    expect(h.manager.getSnapshot().reconnectAttempt).toBe(0);
  });

  it('switches to DISABLED when the module is off and resumes on ACTIVE', async () => {
    const h = createHarness();
    h.replies.push(() =>
      Promise.reject(
        new ApiError({
          status: 409,
          code: 'COMMUNICATION_MODULE_DISABLED',
          message: '通信模块已停用',
        }),
      ),
    );
    h.manager.setSession('ADMIN:1');
    await vi.advanceTimersByTimeAsync(60000);
    expect(h.status()).toBe('DISABLED');
    expect(h.manager.getSnapshot().lastError).toMatchObject({
      message: '通信模块已停用',
      retryable: false,
    });
    expect(h.reconciles.at(-1)).toEqual(['MODULE_DISABLED', undefined]);
    h.manager.setMode('ACTIVE');
    await h.connect();
    expect(h.status()).toBe('CONNECTED');
  });

  it('goes OFFLINE without retrying and reconnects with NETWORK_ONLINE', async () => {
    const h = createHarness();
    h.manager.setSession('ADMIN:1');
    await h.connect();
    h.manager.setOnline(false);
    expect(h.status()).toBe('OFFLINE');
    expect(h.sockets[0]?.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(60000);
    expect(h.requestTicket).toHaveBeenCalledTimes(1);
    h.manager.setOnline(true);
    expect(h.reconciles.at(-1)).toEqual(['NETWORK_ONLINE', undefined]);
    await h.connect();
    expect(h.manager.getSnapshot().connectionEpoch).toBe(2);
  });

  it('ignores a late ticket reply of an abandoned attempt', async () => {
    const h = createHarness();
    let release: (value: unknown) => void = () => {};
    h.replies.push(() => new Promise((resolve) => (release = resolve)));
    h.manager.setSession('ADMIN:1');
    h.manager.setSession(null);
    expect(h.status()).toBe('IDLE');
    release(VALID_TICKET);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.sockets).toHaveLength(0);
    expect(h.status()).toBe('IDLE');
  });

  it('raises FOREGROUND only while not connected', async () => {
    const h = createHarness();
    h.manager.setSession('ADMIN:1');
    await h.connect();
    h.manager.foreground();
    expect(h.reconciles.map(([r]) => r)).not.toContain('FOREGROUND');
    h.lastSocket().fail();
    h.manager.foreground();
    expect(h.reconciles.at(-1)).toEqual(['FOREGROUND', undefined]);
  });

  it('a new identity forgets event ids and the block', async () => {
    const h = createHarness();
    const events: string[] = [];
    h.manager.subscribeEvent('all', (event) => events.push(event.eventId));
    h.manager.setSession('ADMIN:1');
    await h.connect();
    const text = frame('admin.permissions.changed', undefined, { eventId: 'same' });
    h.lastSocket().send(text);
    h.manager.setSession('ADMIN:2');
    await h.connect();
    h.lastSocket().send(text);
    expect(events).toEqual(['same', 'same']);
  });
});

describe('server errors on the socket', () => {
  async function connected() {
    const h = createHarness();
    h.manager.setSession('ADMIN:1');
    await h.connect();
    return h;
  }

  it('REALTIME_SYNC_REQUIRED closes the socket, raises SYNC_REQUIRED and reconnects', async () => {
    const h = await connected();
    h.lastSocket().send(
      frame('system.error', {
        code: 'REALTIME_SYNC_REQUIRED',
        message: '请重新同步 wss://rt.example/ws?ticket=abc',
        retryable: true,
      }),
    );
    expect(h.sockets[0]?.closed).toBe(true);
    expect(h.status()).toBe('DEGRADED');
    expect(h.manager.getSnapshot().lastError).toMatchObject({
      code: 'REALTIME_SYNC_REQUIRED',
      message: '请重新同步 [已隐藏连接地址]',
      retryable: true,
    });
    expect(h.reconciles.at(-1)).toEqual(['SYNC_REQUIRED', undefined]);
    await h.connect(1000);
    expect(h.status()).toBe('CONNECTED');
  });

  it.each([
    ['REALTIME_VALIDATION_UNAVAILABLE', true, 'DEGRADED', 'VALIDATION_UNAVAILABLE', 0],
    ['REALTIME_ACCESS_REVOKED', true, 'BLOCKED', undefined, 1],
    ['REALTIME_TICKET_INVALID', false, 'BLOCKED', undefined, 0],
    ['COMMUNICATION_MODULE_DISABLED', false, 'DISABLED', 'MODULE_DISABLED', 0],
  ])('%s (retryable %s) leads to %s', async (code, retryable, status, reason, revocations) => {
    const h = await connected();
    h.lastSocket().send(frame('system.error', { code, message: '服务端错误', retryable }));
    expect(h.status()).toBe(status);
    expect(h.accessRevoked).toHaveBeenCalledTimes(revocations);
    if (reason) expect(h.reconciles.at(-1)).toEqual([reason, undefined]);
  });
});
