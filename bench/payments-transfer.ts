// Fund transfers created one after the other against the development Admin API: p50 and p99 of
// the round trip, each checking the admin's payment password (argon2id) under the server lock.
// Prints figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { DEMO_PASSWORD } from '../e2e/signInFlow';

const TRANSFERS = Number(process.env.TRANSFERS ?? 100);
const BASE = '/admin/payment-center/v1';

async function main(): Promise<void> {
  const api = await startDevApi();
  try {
    const call = async (method: string, path: string, token: string, body?: unknown) => {
      const reply = await fetch(`${api.origin}${path}`, {
        method,
        headers: {
          authorization: `Bearer ${token}`,
          'content-type': 'application/json',
          'idempotency-key': crypto.randomUUID(),
        },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const json = (await reply.json()) as { data: unknown };
      if (!reply.ok) throw new Error(`${method} ${path}: ${reply.status} ${JSON.stringify(json)}`);
      return json.data;
    };
    const login = await fetch(`${api.origin}/admin/login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({
        email: 'finance@krov.local',
        password: DEMO_PASSWORD,
        deviceId: 'bench',
      }),
    });
    const token = ((await login.json()) as { data: { token: string } }).data.token;
    await call('PUT', `${BASE}/me/payment-password`, token, {
      currentAdminPassword: DEMO_PASSWORD,
      paymentPassword: '246810',
      paymentPasswordConfirmation: '246810',
    });
    const providers = (await call(
      'GET',
      '/esports/v1/service-providers/options?pageSize=100',
      token,
    )) as {
      documentId: string;
      serviceProviderNo: string;
    }[];
    const source = providers.find((p) => p.serviceProviderNo === 'D20009')!.documentId;
    const timings: number[] = [];
    for (let i = 0; i < TRANSFERS; i += 1) {
      const started = performance.now();
      await call('POST', `${BASE}/fund-transfers`, token, {
        sourceServiceProviderId: source,
        destinationType: 'PLATFORM',
        amountMinor: '100',
        reason: `压测划转第 ${i + 1} 笔`,
        paymentPassword: '246810',
      });
      timings.push(performance.now() - started);
    }
    timings.sort((a, b) => a - b);
    const at = (q: number) =>
      timings[Math.min(timings.length - 1, Math.floor(q * timings.length))]!;
    console.log(
      `fund transfer POST (${TRANSFERS} transfers): p50 ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms (target p50 < 200 ms)`,
    );
  } finally {
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
