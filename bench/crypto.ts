// Cost of sealing one request and opening its reply with the console's WebCrypto code, against
// the Node peer as the server. Runs in Node's WebCrypto (OpenSSL); prints figures only.
import { performance } from 'node:perf_hooks';
import { headersFromPairs } from '../client/core/api/transport';
import { openReply, sealRequest } from '../client/core/crypto/seal';
import { NodeCryptoPeer } from '../client/core/crypto/testing/nodePeer';

const peer = new NodeCryptoPeer();
const bootstrap = {
  version: '1',
  algorithm: 'RSA-OAEP-256+A256GCM',
  kid: peer.kid,
  publicKeySpki: peer.spkiBase64(),
  requiredOperationIds: [],
};

const smallBody = JSON.stringify({ reason: '核对完成，批准提现', amountMinor: '1234500' });
const listReply = JSON.stringify({
  data: Array.from({ length: 50 }, (_, i) => ({
    documentId: `wd-${i}`,
    status: 'PENDING_REVIEW',
    amountMinor: String(100_000 + i),
    serviceProviderNo: `D${10000 + i}`,
  })),
  meta: { page: 1, pageSize: 50, pageCount: 4, total: 180 },
});

async function roundTrip(body: string | undefined, replyBody: string): Promise<number> {
  const started = performance.now();
  const sealed = await sealRequest(
    bootstrap,
    body,
    new Headers({ Authorization: 'Bearer token', 'Idempotency-Key': crypto.randomUUID() }),
    body === undefined ? 'GET' : 'POST',
    'payment_admin_post_withdrawal_approve',
    '/admin/payment-center/v1/withdrawals/wd-1/approve?page=1',
  );
  const sealedAt = performance.now();
  const opened = peer.openRequest({
    method: body === undefined ? 'GET' : 'POST',
    url: 'http://127.0.0.1:10337/admin/payment-center/v1/withdrawals/wd-1/approve?page=1',
    headers: [...sealed.headers.entries()],
    ...(sealed.body !== undefined ? { body: sealed.body } : {}),
    operationId: 'payment_admin_post_withdrawal_approve',
  });
  const raw = peer.sealReply(opened, {
    status: 200,
    body: replyBody,
    contentType: 'application/json',
  });
  const openStarted = performance.now();
  await openReply(
    { status: raw.status, statusText: '', headers: headersFromPairs(raw.headers), body: raw.body },
    sealed.context,
  );
  return sealedAt - started + (performance.now() - openStarted);
}

async function measure(name: string, iterations: number, run: () => Promise<number>) {
  for (let i = 0; i < 20; i += 1) await run();
  let total = 0;
  for (let i = 0; i < iterations; i += 1) total += await run();
  console.log(
    `${name.padEnd(52)} ${((total / iterations) * 1000).toFixed(0).padStart(7)} µs/exchange`,
  );
}

const n = Number(process.env.BENCH_ITERATIONS ?? 500);
await measure('seal POST (small JSON) + open small reply', n, () =>
  roundTrip(smallBody, '{"data":{"ok":true}}'),
);
await measure('seal bodiless GET + open 50-row list reply', n, () =>
  roundTrip(undefined, listReply),
);
