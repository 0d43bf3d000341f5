import { describe, expect, it } from 'vitest';
import { commandFingerprint, submissionKey } from '@/core/command';
import { announcementProblem, parsePayload, payloadText } from './announcementRules';

const SERVER_NOW = Date.parse('2026-12-16T08:00:00Z');
const ok = { title: '系统维护通知', summary: '周四凌晨维护', payloadText: '', expiresAt: null };

describe('announcement checks', () => {
  it.each([
    [{ title: '  ' }, '标题需为 1～120 字'],
    [{ title: '题'.repeat(121) }, '标题需为 1～120 字'],
    [{ summary: '' }, '摘要需为 1～500 字'],
    [{ summary: '字'.repeat(501) }, '摘要需为 1～500 字'],
    [{ payloadText: '[]' }, '扩展数据必须是 JSON 对象'],
    [{ payloadText: 'null' }, '扩展数据必须是 JSON 对象'],
    [{ payloadText: '{"a":' }, '扩展数据不是有效 JSON'],
    [{ payloadText: JSON.stringify({ t: 'x'.repeat(8185) }) }, '扩展数据不能超过 8 KB'],
    [{ title: '', payloadText: '[]' }, '标题需为 1～120 字'],
  ])('%j → %s', (change, problem) => {
    expect(announcementProblem({ ...ok, ...change }, SERVER_NOW)).toBe(problem);
  });

  it('counts compact UTF-8 bytes: 8192 pass, 8193 fail', () => {
    // {"t":"…"} adds 8 bytes; "中" is 3 bytes.
    expect(parsePayload(JSON.stringify({ t: 'x'.repeat(8184) })).ok).toBe(true);
    expect(parsePayload(JSON.stringify({ t: 'x'.repeat(8185) })).ok).toBe(false);
    expect(parsePayload(JSON.stringify({ t: '中'.repeat(2729) })).ok).toBe(false);
    expect(parsePayload('  {\n  "t": 1\n}  ')).toEqual({ ok: true, payload: { t: 1 } });
  });

  it('compares the expiry with the server clock even when the device lags', () => {
    const deviceNow = SERVER_NOW - 10 * 60_000; // the device is ten minutes behind
    const aMinuteAgo = SERVER_NOW - 60_000;
    expect(aMinuteAgo > deviceNow).toBe(true);
    expect(announcementProblem({ ...ok, expiresAt: aMinuteAgo }, SERVER_NOW)).toBe(
      '失效时间必须晚于当前时间',
    );
    expect(announcementProblem({ ...ok, expiresAt: SERVER_NOW + 60_000 }, SERVER_NOW)).toBeNull();
  });

  it('formats the payload with two spaces and leaves {} empty', () => {
    expect(payloadText({})).toBe('');
    expect(payloadText({ a: { b: 1 } })).toBe('{\n  "a": {\n    "b": 1\n  }\n}');
  });
});

describe('submission keys', () => {
  const body = { title: '甲', summary: '正文' };
  it('reuses the key for the same text and draws a new one for another', () => {
    const first = submissionKey(null, commandFingerprint({ body, target: 'session-1' }));
    expect(submissionKey(first, commandFingerprint({ target: 'session-1', body })).key).toBe(
      first.key,
    );
    const other = submissionKey(
      first,
      commandFingerprint({ body: { ...body, title: '乙' }, target: 'session-1' }),
    );
    expect(other.key).not.toBe(first.key);
  });
  it('gives a reopened editor a new key for the same fields', () => {
    const first = submissionKey(null, commandFingerprint({ body, target: 'session-1' }));
    const reopened = submissionKey(first, commandFingerprint({ body, target: 'session-2' }));
    expect(reopened.key).not.toBe(first.key);
  });
});
