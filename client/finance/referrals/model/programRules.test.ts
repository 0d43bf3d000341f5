import { describe, expect, it } from 'vitest';
import { formatBps } from '@/core/money';
import {
  correctable,
  correctionChoices,
  correctionProblem,
  defaultSubjectType,
  programProblem,
  type ProgramContext,
  type ProgramForm,
} from './programRules';

const form: ProgramForm = {
  subjectType: 'STREAMER',
  subjectName: '主播·小鹿',
  serviceProviderId: null,
  rate: '5',
  from: '',
  to: '',
};
const creating: ProgramContext = {
  creating: true,
  canReadProviders: true,
  savedFrom: null,
  savedTo: null,
};
const editing: ProgramContext = {
  creating: false,
  canReadProviders: true,
  savedFrom: '2026-12-01T00:00',
  savedTo: '2027-01-01T00:00',
};

describe('program checks', () => {
  it.each([
    ['rate 0 accepted', { rate: '0' }, creating, null],
    [
      'rate 100.5 refused',
      { rate: '100.5' },
      creating,
      '首单提成比例需在 0%-100% 之间，最多保留两位小数',
    ],
    [
      'three decimals refused',
      { rate: '5.125' },
      creating,
      '首单提成比例需在 0%-100% 之间，最多保留两位小数',
    ],
    ['blank name first', { subjectName: '  ', rate: 'x' }, creating, '请填写推荐主体名称'],
    [
      'provider program without the read right',
      { subjectType: 'SERVICE_PROVIDER' },
      { ...creating, canReadProviders: false },
      '当前账号无权读取打手候选，不能安全创建平台打手推荐主体',
    ],
    [
      'provider program without a provider',
      { subjectType: 'SERVICE_PROVIDER' },
      creating,
      '打手推荐主体必须选择绑定打手',
    ],
    [
      'end not after start',
      { from: '2026-12-02T00:00', to: '2026-12-01T00:00' },
      creating,
      '失效时间必须晚于生效时间',
    ],
    [
      'emptied end refused',
      { from: '2026-12-01T00:00', to: '' },
      editing,
      '后端暂不支持清空已设置的失效时间，请改为新的时间',
    ],
    [
      'emptied start refused',
      { from: '', to: '2027-01-01T00:00' },
      editing,
      '后端暂不支持清空已设置的生效时间，请改为新的时间',
    ],
    ['later end accepted', { from: '2026-12-01T00:00', to: '2027-02-01T00:00' }, editing, null],
  ] as const)('%s', (_name, change, context, problem) => {
    expect(programProblem({ ...form, ...change }, context)).toBe(problem);
  });

  it('offers the streamer type only without service-provider.read', () => {
    expect(defaultSubjectType(true)).toBe('SERVICE_PROVIDER');
    expect(defaultSubjectType(false)).toBe('STREAMER');
  });
});

describe('correction', () => {
  const programs = [
    { documentId: 'p1', subjectName: '主播·小鹿', code: '880321', rateBps: 500 },
    { documentId: 'p2', subjectName: '主播·夜猫', code: '660518', rateBps: 800 },
  ];
  it('disables the relation own program', () => {
    expect(correctionChoices(programs, 'p1', (b) => formatBps(b, 2))).toEqual([
      { value: 'p1', label: '主播·小鹿（880321 · 5.00%）', disabled: true },
      { value: 'p2', label: '主播·夜猫（660518 · 8.00%）', disabled: false },
    ]);
  });
  it.each([
    [{ status: 'ACTIVE', firstOrderState: 'ACTIVE' }, true],
    [{ status: 'ACTIVE', firstOrderState: 'COMMISSION_CREATED' }, false],
    [{ status: 'CORRECTED', firstOrderState: 'CORRECTED' }, false],
    [{ status: 'VOIDED', firstOrderState: null }, false],
  ] as const)('%o correctable: %s', (relation, expected) => {
    expect(correctable(relation)).toBe(expected);
  });
  it.each([
    [null, '纠错原因写清楚了', '请选择新的已启用推荐主体'],
    ['p2', ' abcd ', '纠错原因至少填写 5 个字'],
    ['p2', '老板反馈推荐人填错', null],
  ] as const)('program %s reason %s', (program, reason, problem) => {
    expect(correctionProblem(program, reason)).toBe(problem);
  });
});
