// A realtime manager wired to fake sockets and scripted ticket replies; timers are the test
// runner's fake timers, the clocks are fixed numbers the test moves.
import { vi } from 'vitest';
import type { SocketHandlers } from '../client';
import { RealtimeManager } from '../manager';

export const VALID_TICKET = {
  ticket: 't'.repeat(40),
  expiresAt: '2026-12-14T07:40:00Z',
  expiresInSeconds: 60,
  websocketUrl: 'wss://127.0.0.1:10338/realtime?ticket=old',
};

export class FakeSocket {
  closed = false;
  constructor(
    readonly url: string,
    readonly handlers: SocketHandlers,
  ) {}
  open() {
    this.handlers.open();
  }
  send(text: string) {
    this.handlers.message(text);
  }
  fail() {
    this.handlers.error();
  }
  drop(code = 1006) {
    this.handlers.close(code);
  }
}

export type TicketReply = () => Promise<unknown>;

export function createHarness() {
  const sockets: FakeSocket[] = [];
  const replies: TicketReply[] = [];
  const reports: unknown[][] = [];
  const clock = { server: Date.parse('2026-12-14T07:39:00Z'), local: 0, random: 0 };
  const requestTicket = vi.fn(() => (replies.shift() ?? (() => Promise.resolve(VALID_TICKET)))());
  const accessRevoked = vi.fn();
  const manager = new RealtimeManager({
    requestTicket,
    openSocket: (url, handlers) => {
      const socket = new FakeSocket(url, handlers);
      sockets.push(socket);
      return {
        close: () => {
          socket.closed = true;
        },
      };
    },
    scheduler: {
      setTimeout: (callback, ms) => setTimeout(callback, ms),
      clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    },
    random: () => clock.random,
    now: () => clock.server,
    localNow: () => clock.local,
    accessRevoked,
    report: (...args) => {
      reports.push(args);
    },
  });
  const reconciles: [string, string | undefined][] = [];
  manager.onReconcile((reason, scope) => reconciles.push([reason, scope.conversationId]));
  const status = () => manager.getConnectionSnapshot().status;
  const lastSocket = () => {
    const socket = sockets.at(-1);
    if (!socket) throw new Error('no socket opened');
    return socket;
  };
  /** Waits `ms` (a pending back-off), lets the ticket promise settle and opens the socket. */
  const connect = async (ms = 0) => {
    await vi.advanceTimersByTimeAsync(ms);
    lastSocket().open();
  };
  return {
    manager,
    sockets,
    replies,
    reports,
    clock,
    requestTicket,
    accessRevoked,
    reconciles,
    status,
    lastSocket,
    connect,
  };
}
