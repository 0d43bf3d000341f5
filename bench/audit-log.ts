// The audit log over a large store: list reads per filter (p50/p99) and one export of 50 000
// rows. Prints figures only.
import { startDevApi } from '../e2e/lib/devapi';
import { DEMO_PASSWORD } from '../e2e/signInFlow';

const RECORDS = Number(process.env.AUDIT_RECORDS ?? 100_000);
const READS = Number(process.env.READS ?? 200);

async function main(): Promise<void> {
  const api = await startDevApi({
    env: { ...process.env, KROV_DEVAPI_BENCH_AUDIT_RECORDS: String(RECORDS) },
  });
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
    const token = ((await login.json()) as { data: { token: string } }).data.token;
    const headers = { authorization: `Bearer ${token}` };
    const filters: [string, (i: number) => string][] = [
      ['newest pages', (i) => `page=${1 + (i % 50)}&pageSize=20`],
      ['module', (i) => `module=CONFIGURATION&page=${1 + (i % 50)}&pageSize=20`],
      ['business number', () => 'targetBusinessNo=ORDER_STATUS&page=1&pageSize=20'],
      ['actor', () => `actor=${encodeURIComponent('压测')}&page=1&pageSize=20`],
    ];
    for (const [name, query] of filters) {
      const timings: number[] = [];
      for (let i = 0; i < READS; i += 1) {
        const started = performance.now();
        const reply = await fetch(`${api.origin}/esports/v1/audit-logs?${query(i)}`, { headers });
        await reply.arrayBuffer();
        timings.push(performance.now() - started);
        if (reply.status !== 200) throw new Error(`${name}: ${reply.status}`);
      }
      timings.sort((a, b) => a - b);
      const at = (q: number) =>
        timings[Math.min(timings.length - 1, Math.floor(q * timings.length))]!;
      console.log(
        `audit list, ${name} (${RECORDS} records, ${READS} reads): p50 ${at(0.5).toFixed(1)} ms, p99 ${at(0.99).toFixed(1)} ms`,
      );
    }
    const started = performance.now();
    const exported = await fetch(
      `${api.origin}/esports/v1/audit-logs/export?module=CONFIGURATION&actor=${encodeURIComponent('压测')}`,
      {
        headers,
      },
    );
    const bytes = (await exported.arrayBuffer()).byteLength;
    if (exported.status !== 200) throw new Error(`export: ${exported.status}`);
    console.log(
      `audit export (${RECORDS / 2} rows): ${(performance.now() - started).toFixed(0)} ms, ${(bytes / 1024).toFixed(0)} KiB`,
    );
  } finally {
    await api.stop();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
