// A minimal WebSocket client over node:tls: one handshake, then text frames as they come.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { connect, type TLSSocket } from 'node:tls';

export interface Socket {
  status: number;
  nextText(timeoutMs?: number): Promise<string>;
  // Resolves when the server ends the connection.
  closed: Promise<void>;
  close(): void;
}

export function openSocket(url: string, certificatePath: string): Promise<Socket> {
  const target = new URL(url);
  return new Promise((resolve, reject) => {
    const tls: TLSSocket = connect({
      host: target.hostname,
      port: Number(target.port),
      ca: readFileSync(certificatePath),
      servername: 'localhost',
    });
    const closed = new Promise<void>((done) => tls.once('close', () => done()));
    let buffer = Buffer.alloc(0);
    let upgraded = false;
    const texts: string[] = [];
    const waiters: ((text: string) => void)[] = [];
    tls.once('secureConnect', () => {
      tls.write(
        `GET ${target.pathname}${target.search} HTTP/1.1\r\nHost: ${target.host}\r\n` +
          'Upgrade: websocket\r\nConnection: Upgrade\r\n' +
          `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\n` +
          'Sec-WebSocket-Version: 13\r\n\r\n',
      );
    });
    tls.on('error', reject);
    tls.on('data', (chunk: Buffer) => {
      buffer = Buffer.concat([buffer, chunk]);
      if (!upgraded) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) return;
        const status = Number(buffer.subarray(0, end).toString().split(' ')[1]);
        buffer = buffer.subarray(end + 4);
        upgraded = true;
        resolve({
          status,
          nextText: (timeoutMs = 5000) =>
            new Promise((res, rej) => {
              const ready = texts.shift();
              if (ready !== undefined) return res(ready);
              const timer = setTimeout(() => rej(new Error('no frame in time')), timeoutMs);
              waiters.push((t) => {
                clearTimeout(timer);
                res(t);
              });
            }),
          closed,
          close: () => tls.destroy(),
        });
      }
      // Server frames are never masked; only text frames matter here.
      while (buffer.length >= 2) {
        const opcode = buffer[0]! & 0x0f;
        let length = buffer[1]! & 0x7f;
        let offset = 2;
        if (length === 126) {
          if (buffer.length < 4) return;
          length = buffer.readUInt16BE(2);
          offset = 4;
        } else if (length === 127) {
          if (buffer.length < 10) return;
          length = Number(buffer.readBigUInt64BE(2));
          offset = 10;
        }
        if (buffer.length < offset + length) return;
        const payload = buffer.subarray(offset, offset + length).toString('utf8');
        buffer = buffer.subarray(offset + length);
        if (opcode === 8) {
          // The server closes: end the connection as a browser would after its close reply.
          tls.end();
          return;
        }
        if (opcode === 1) {
          const waiter = waiters.shift();
          if (waiter) waiter(payload);
          else texts.push(payload);
        }
      }
    });
  });
}
