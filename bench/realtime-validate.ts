// Frames validated per second by the realtime validator, per event type and for a mix.
import { REALTIME_EVENT_TYPES } from '../client/core/realtime/events';
import { frame } from '../client/core/realtime/testing/frames';
import { validateFrame } from '../client/core/realtime/validation';

const DURATION_MS = Number(process.env.BENCH_MS ?? 1500);

function measure(frames: readonly string[]): number {
  // Warm up the JIT before timing.
  for (let i = 0; i < 2000; i += 1) validateFrame(frames[i % frames.length]);
  let count = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < DURATION_MS) {
    for (let i = 0; i < 1000; i += 1) {
      if (validateFrame(frames[count % frames.length]).kind !== 'ok') throw new Error('invalid');
      count += 1;
    }
    elapsed = performance.now() - start;
  }
  return (count / elapsed) * 1000;
}

const rows: [string, number][] = REALTIME_EVENT_TYPES.map((type) => [type, measure([frame(type)])]);
rows.push(['mix of all eight', measure(REALTIME_EVENT_TYPES.map((type) => frame(type)))]);
for (const [name, perSecond] of rows) {
  console.log(
    `${name.padEnd(40)} ${Math.round(perSecond).toLocaleString('en-US').padStart(12)} events/s`,
  );
}
