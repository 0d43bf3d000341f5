import { describe, expect, it } from 'vitest';
import { ApiError } from '@/core/api';
import { commandFingerprint, submissionKey } from '@/core/command';
import {
  EMPTY_TRANSFER,
  digitsOnly,
  keepsTransferKey,
  passwordSettingProblem,
  transferBody,
  transferDecisionProblem,
  transferFingerprint,
  transferProblem,
  transferRowState,
  type TransferForm,
} from './transferRules';

const ok: TransferForm = {
  sourceId: 'sp1',
  destinationType: 'SERVICE_PROVIDER',
  destinationId: 'sp2',
  amount: '1000.00',
  reason: '协作订单分成',
  password: '135790',
};

const apiError = (status: number, code: string) => new ApiError({ status, code, message: 'x' });

describe('transfer checks, first failing wins', () => {
  it.each([
    [{ ...EMPTY_TRANSFER }, '请选择划出打手'],
    [{ ...ok, destinationId: '' }, '请选择收款打手'],
    [{ ...ok, destinationId: 'sp1' }, '划出与收款打手不能相同'],
    [{ ...ok, amount: '0' }, '请输入大于 0 且最多两位小数的金额'],
    [{ ...ok, amount: '-1' }, '请输入大于 0 且最多两位小数的金额'],
    [{ ...ok, amount: '1.234' }, '请输入大于 0 且最多两位小数的金额'],
    [{ ...ok, reason: ' abcd ' }, '划转原因需填写 5-200 个字符'],
    [{ ...ok, reason: 'x'.repeat(201) }, '划转原因需填写 5-200 个字符'],
    [{ ...ok, password: '12345' }, '支付密码必须是 6 位数字'],
    [{ ...ok, destinationType: 'PLATFORM' as const, destinationId: '' }, null],
    [ok, null],
  ])('%j → %s', (form, problem) => {
    expect(transferProblem(form)).toBe(problem);
  });

  it('sends no receiver to the platform and the amount in fen', () => {
    expect(transferBody({ ...ok, destinationType: 'PLATFORM', destinationId: 'sp2' })).toEqual({
      sourceServiceProviderId: 'sp1',
      destinationType: 'PLATFORM',
      amountMinor: '100000',
      reason: '协作订单分成',
      paymentPassword: '135790',
    });
    expect(transferBody(ok).destinationServiceProviderId).toBe('sp2');
  });
});

describe('the transfer key', () => {
  const keyFor = (previous: ReturnType<typeof submissionKey> | null, form: TransferForm) =>
    submissionKey(previous, commandFingerprint(transferFingerprint(transferBody(form))));

  it('stays for the same transfer with a retyped password and changes with the amount', () => {
    const first = keyFor(null, ok);
    expect(keyFor(first, { ...ok, password: '000000' }).key).toBe(first.key);
    expect(keyFor(first, { ...ok, reason: ` ${ok.reason} ` }).key).toBe(first.key);
    expect(keyFor(first, { ...ok, amount: '1000.01' }).key).not.toBe(first.key);
  });

  it.each([
    ['a timeout', apiError(0, 'REQUEST_TIMEOUT'), true],
    ['a lost connection', apiError(0, 'NETWORK_ERROR'), true],
    ['a server error', apiError(503, 'HTTP_503'), true],
    ['a key still running', apiError(409, 'IDEMPOTENCY_IN_PROGRESS'), true],
    ['a wrong password', apiError(422, 'PAYMENT_PASSWORD_INCORRECT'), false],
    ['a locked password', apiError(423, 'PAYMENT_PASSWORD_LOCKED'), false],
    ['a refusal', apiError(400, 'VALIDATION_ERROR'), false],
    ['something else', new Error('boom'), true],
  ])('%s keeps it: %s', (_name, error, kept) => {
    expect(keepsTransferKey(error)).toBe(kept);
  });
});

describe('password fields and decisions', () => {
  it.each([
    ['12ab34', '1234'],
    ['1234567', '123456'],
    ['１２3', '3'],
    ['', ''],
  ])('digits only: %j → %j', (typed, kept) => {
    expect(digitsOnly(typed)).toBe(kept);
  });

  it.each([
    [true, '核对无误的复核', '12345', '支付密码必须是 6 位数字'],
    [true, 'abcd', '123456', '复核原因需填写 5-2000 个字符'],
    [false, '扣款依据不足', '', null],
    [true, '核对无误的复核', '123456', null],
  ])('review %s with %j and %j → %s', (approve, reason, password, problem) => {
    expect(transferDecisionProblem(approve, reason, password)).toBe(problem);
  });

  it.each([
    ['', '123456', '123456', '请输入当前管理员登录密码'],
    ['pw', '12345', '12345', '新支付密码必须是 6 位数字'],
    ['pw', '123456', '123457', '两次输入的支付密码不一致'],
    ['pw', '123456', '123456', null],
  ])('password setting %j %j %j → %s', (login, password, confirmation, problem) => {
    expect(passwordSettingProblem(login, password, confirmation)).toBe(problem);
  });

  it('keeps the initiator of a pending transfer from deciding it', () => {
    const pending = { status: 'PENDING_SECOND', initiatedByAdminId: '4' };
    expect(transferRowState(pending, 4)).toBe('own');
    expect(transferRowState(pending, '5')).toBe('decide');
    expect(transferRowState({ ...pending, status: 'COMPLETED' }, 5)).toBe('none');
  });
});
