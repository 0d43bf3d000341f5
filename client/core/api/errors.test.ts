import { describe, expect, it } from 'vitest';
import { errorFromReply, parseRetryAfter, statusMessage } from './errors';

const NOW = Date.UTC(2026, 11, 16, 8, 0, 0);

describe('error from a reply', () => {
  it.each([
    [
      'code and message of the error object',
      409,
      { error: { code: 'ORDER_VERSION_CONFLICT', name: 'ConflictError', message: '订单已变化' } },
      'ORDER_VERSION_CONFLICT',
      '订单已变化',
    ],
    [
      'the name when there is no code',
      400,
      { error: { name: 'ValidationError', message: '字段缺失' } },
      'ValidationError',
      '字段缺失',
    ],
    ['a top-level message', 500, { message: '数据库不可用' }, 'HTTP_500', '数据库不可用'],
    ['neither, status 418', 418, { error: {} }, 'HTTP_418', '请求失败，请稍后重试'],
    ['a text body', 502, '<html>bad gateway</html>', 'HTTP_502', '上游服务响应异常，请稍后重试'],
    ['no body', 404, undefined, 'HTTP_404', '请求的资源不存在'],
    [
      'empty code and message',
      422,
      { error: { code: '', message: '' } },
      'HTTP_422',
      '提交内容不符合要求，请检查后重试',
    ],
  ])('takes %s', (_name, status, body, code, message) => {
    const error = errorFromReply({ status, headers: new Headers(), body }, NOW);
    expect(error).toMatchObject({ name: 'ApiError', status, code, message });
  });

  it.each([
    ['the body first', { requestId: 'body-id' }, ' header-id ', 'body-id'],
    ['the trimmed header next', {}, ' header-id ', 'header-id'],
    ['none when both are missing', {}, null, undefined],
    ['none for a blank header', {}, '  ', undefined],
  ])('takes the request id from %s', (_name, body, header, expected) => {
    const headers = new Headers(header === null ? {} : { 'x-request-id': header });
    expect(errorFromReply({ status: 500, headers, body }, NOW).requestId).toBe(expected);
  });

  it('keeps the details of the error object', () => {
    const details = { fields: [{ path: 'reason', message: '至少5个字' }] };
    const error = errorFromReply(
      { status: 422, headers: new Headers(), body: { error: { details } } },
      NOW,
    );
    expect(error.details).toEqual(details);
  });
});

describe('Retry-After', () => {
  it.each([
    ['3', 3000],
    [' 120 ', 120_000],
    ['0', 0],
    ['9999999999999999', undefined],
    ['Wed, 16 Dec 2026 08:00:05 GMT', 5000],
    ['Wed, 16 Dec 2026 07:59:00 GMT', 0],
    ['Wednesday, 16-Dec-26 08:00:02 GMT', 2000],
    ['soon', undefined],
    ['-3', undefined],
    ['', undefined],
    [null, undefined],
  ])('%j gives %j ms', (value, expected) => {
    expect(parseRetryAfter(value, NOW)).toBe(expected);
  });
});

describe('status messages', () => {
  it.each([
    [400, '请求参数不正确'],
    [401, '登录状态已失效，请重新登录'],
    [403, '当前账号没有操作权限'],
    [404, '请求的资源不存在'],
    [405, '请求方法不受支持，请确认后端版本与接口地址'],
    [409, '数据状态已发生变化，请刷新后重试'],
    [422, '提交内容不符合要求，请检查后重试'],
    [426, '接口需要启用加密协议'],
    [429, '请求过于频繁，请稍后重试'],
    [500, '服务暂时不可用，请稍后重试'],
    [502, '上游服务响应异常，请稍后重试'],
    [503, '服务暂时不可用，请稍后重试'],
    [504, '服务响应超时，请稍后重试'],
    [418, '请求失败，请稍后重试'],
  ])('%i: %s', (status, message) => {
    expect(statusMessage(status)).toBe(message);
  });
});
