// Merging 10 000 incoming messages (shuffled, some repeated, some conflicting) into 10 000 held
// ones, as the communication center's sync engine does: median of repeated runs.
import { mergeMessages } from '../client/orders/communication/sync/merge';
import type { ChatMessage } from '../client/orders/communication/types';

const RUNS = Number(process.env.BENCH_RUNS ?? 25);
const HELD = 10_000;
const INCOMING = 10_000;

function message(sequence: number, id = `m${sequence}`): ChatMessage {
  return {
    id,
    conversationId: 'bench',
    sequence,
    clientMessageId: `owner:${id}`,
    senderType: 'OWNER',
    senderId: 'o1',
    senderNameSnapshot: '压测老板',
    senderAvatarUrl: null,
    text: `第 ${sequence} 条`,
    attachments: [],
    createdAt: '2026-12-16T10:00:00Z',
  };
}

// A fixed shuffle, so every run merges the same lists.
function shuffled<T>(items: T[], seed: number): T[] {
  let state = seed;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const out = [...items];
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j] as T, out[i] as T];
  }
  return out;
}

const held = Array.from({ length: HELD }, (_, i) => message(i + 1));
const incoming = shuffled(
  Array.from({ length: INCOMING }, (_, i) => {
    const sequence = HELD - 500 + i + 1;
    if (i % 50 === 0) return message(sequence, `conflict-${i}`); // another id on a held sequence
    return message(sequence);
  }),
  7,
);
// Some repeats of what is already held.
for (let i = 0; i < 200; i += 1) incoming.push(message(HELD - i));

for (let i = 0; i < 3; i += 1) mergeMessages(held, incoming, true);
const times: number[] = [];
for (let i = 0; i < RUNS; i += 1) {
  const start = performance.now();
  const result = mergeMessages(held, incoming, true);
  times.push(performance.now() - start);
  if (result.messages.length !== HELD + INCOMING - 500) throw new Error('lost a message');
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)] ?? 0;
console.log(
  `merge ${INCOMING.toLocaleString('en-US')} into ${HELD.toLocaleString('en-US')}: median ${median.toFixed(2)} ms (target ≤ 20 ms), best ${times[0]?.toFixed(2)} ms`,
);
