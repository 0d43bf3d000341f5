// Sealed saves of one configuration domain against the development Admin API, one after the
// other as an operator's saves arrive: p50 and p99 of the round trip. Prints figures only.
import { sealRequest, type Bootstrap } from '../devapi/tests/http/lib/seal';
import { startDevApi } from '../e2e/lib/devapi';
import { DEMO_PASSWORD } from '../e2e/signInFlow';

const SAVES = Number(process.env.SAVES ?? 300);
const PATH = '/admin/configuration-center/v1/domains/ORDER_FULFILLMENT';

async function json<T>(response: Response): Promise<T> {
  return ((await response.json()) as { data: T }).data;
}

async function main(): Promise<void> {
  const api = await startDevApi();
  try {
    const login = await fetch(`${api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        email: 'admin@krov.local',
        password: DEMO_PASSWORD,
        deviceId: 'bench',
      }),
    });
    const authorization = `Bearer ${(await json<{ token: string }>(login)).token}`;
    const bootstrap = await json<Bootstrap>(
      await fetch(`${api.origin}/admin/api-encryption/v1/bootstrap`),
    );
    const timings: number[] = [];
    for (let i = 0; i < SAVES; i += 1) {
      const idempotencyKey = crypto.randomUUID();
      const sealed = await sealRequest({
        bootstrap,
        operationId: 'configuration_admin_patch_domain',
        method: 'PATCH',
        pathAndSearch: PATH,
        body: {
          expectedVersion: i + 1,
          reason: '压测保存',
          changes: { maxOrderReassignments: i % 2 === 0 ? 4 : 3 },
        },
        authorization,
        idempotencyKey,
      });
      const started = performance.now();
      const reply = await fetch(`${api.origin}${PATH}`, {
        method: 'PATCH',
        headers: { ...sealed.headers, authorization, 'idempotency-key': idempotencyKey },
        body: sealed.body,
      });
      await reply.arrayBuffer();
      timings.push(performance.now() - started);
      if (reply.status !== 200) throw new Error(`save ${i + 1}: ${reply.status}`);
    }
    timings.sort((a, b) => a - b);
    const at = (q: number) =>
      timings[Math.min(timings.length - 1, Math.floor(q * timings.length))]!;
    console.log(
      `configuration PATCH (sealed, ${SAVES} saves): p50 ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms`,
    );
  } finally {
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
