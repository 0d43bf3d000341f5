// A TCP relay in front of the devapi that can hold back what the app sends, so that a screen
// waiting for the service stays in its waiting state while a test looks at it.
import { connect, createServer, type Socket } from 'node:net';

export interface HoldingRelay {
  /** "http://127.0.0.1:PORT": give it to the host instead of the devapi's origin. */
  origin: string;
  /** From now on, bytes from the app wait in the relay (open connections included). */
  hold(): void;
  /** Sends what waited and relays freely again. */
  release(): void;
  stop(): Promise<void>;
}

interface Link {
  client: Socket;
  upstream: Socket;
  waiting: Buffer[];
}

export async function startHoldingRelay(target: string): Promise<HoldingRelay> {
  const { hostname, port } = new URL(target);
  const links = new Set<Link>();
  let holding = false;

  const server = createServer((client) => {
    const link: Link = { client, upstream: connect(Number(port), hostname), waiting: [] };
    links.add(link);
    client.on('data', (chunk) => {
      if (holding) link.waiting.push(chunk);
      else link.upstream.write(chunk);
    });
    link.upstream.pipe(client);
    const drop = () => {
      links.delete(link);
      client.destroy();
      link.upstream.destroy();
    };
    client.on('close', drop);
    client.on('error', drop);
    link.upstream.on('close', drop);
    link.upstream.on('error', drop);
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('relay has no port');

  return {
    origin: `http://127.0.0.1:${address.port}`,
    hold: () => {
      holding = true;
    },
    release: () => {
      holding = false;
      for (const link of links) {
        for (const chunk of link.waiting.splice(0)) link.upstream.write(chunk);
      }
    },
    stop: () =>
      new Promise<void>((closed) => {
        for (const link of links) {
          link.client.destroy();
          link.upstream.destroy();
        }
        server.close(() => closed());
      }),
  };
}
