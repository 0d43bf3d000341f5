import { describe, expect, it } from 'vitest';
import type { OrderActionCode } from '../../model/orderActions';
import type {
  DispatchCandidate,
  ServiceProviderChangeRequest,
  ServiceProviderOption,
  SettlementAllocation,
} from '../../model/types';
import { dispatchProblem, type DispatchCheck } from './dispatchRules';
import { evidenceProblem, type ChosenFile } from './evidence';
import { buildShareRows, percentToBps, shareSum, withPercent } from './shares';
import { settleLinkedRequest, targetOptions, usableChangeRequests } from './targets';

describe('percentToBps', () => {
  it.each([
    ['12.5', 1250],
    ['33.335', 3334],
    ['1.005', 100],
    ['0', 0],
    ['100', 10000],
  ])('%s %% → %d bps', (text, bps) => {
    expect(percentToBps(text)).toBe(bps);
  });

  it('reads 33.33, 33.33 and 33.34 as the whole', () => {
    expect(['33.33', '33.33', '33.34'].map(percentToBps).reduce((a, b) => a + b)).toBe(10000);
  });

  it('reads blank or unreadable text as no number', () => {
    expect(percentToBps('')).toBeNaN();
    expect(percentToBps('abc')).toBeNaN();
  });
});

const ref = (id: string, name = id) => ({
  documentId: id,
  displayName: name,
  serviceProviderNo: `D${id}`,
});
const allocation = (id: string, bps: number, extra: Partial<SettlementAllocation> = {}) =>
  ({
    allocationId: `a-${id}`,
    serviceProvider: ref(id),
    collaborationRateBps: bps,
    onboardingRateBps: 8000,
    estimatedSettlementAmountMinor: '0',
    participationType: 'INITIAL',
    status: 'ACTIVE',
    ...extra,
  }) satisfies SettlementAllocation;

describe('share rows', () => {
  it('reassigning a single-provider order lists the lead and the new provider at 0', () => {
    const rows = buildShareRows([allocation('lead', 10000)], 'new', 'reassign');
    expect(rows.map((r) => [r.serviceProviderId, r.rateBps, r.afterSaleCountEnabled])).toEqual([
      ['lead', 10000, true],
      ['new', 0, false],
    ]);
    const moved = withPercent(withPercent(rows, 'lead', '0'), 'new', '100');
    expect(shareSum(moved)).toBe(10000);
  });

  it('keeps after-sales counting on unless an allocation says false, and never appends for shares', () => {
    const rows = buildShareRows(
      [allocation('a', 6000, { afterSaleCountEnabled: false }), allocation('b', 4000)],
      'c',
      'shares',
    );
    expect(rows.map((r) => [r.serviceProviderId, r.afterSaleCountEnabled])).toEqual([
      ['a', false],
      ['b', true],
    ]);
  });
});

const option = (id: string, bookable = true): ServiceProviderOption => ({
  ...ref(id, `打手${id}`),
  availableForBooking: bookable,
  averageRating: '4.90',
  completedOrderCount: 12,
});
const candidate = (id: string): DispatchCandidate => ({
  serviceProvider: { ...ref(id, `打手${id}`), averageRating: '4.90', completedOrderCount: 12 },
  activeOrderCount: 1,
});

describe('target options', () => {
  const order = {
    designatedServiceProvider: ref('d'),
    assignedServiceProvider: ref('lead'),
    serviceProviderParticipants: [
      {
        serviceProvider: ref('lead'),
        isLead: true,
        status: 'ACTIVE',
        participationType: 'INITIAL',
      },
      {
        serviceProvider: ref('mate'),
        isLead: false,
        status: 'ACTIVE',
        participationType: 'COLLABORATOR',
      },
    ],
  };
  const providers = [
    option('a'),
    option('lead'),
    option('mate'),
    option('busy'),
    option('off', false),
    option('d'),
  ];
  const candidates = [candidate('a'), candidate('d')];

  it('reassignment leaves out the team, puts the designated provider first and disables non-candidates', () => {
    const options = targetOptions({ action: 'reassign', providers, candidates, order });
    expect(options.map((o) => [o.value, o.disabled, o.designated])).toEqual([
      ['d', false, true],
      ['a', false, false],
      ['busy', true, false],
      ['off', true, false],
    ]);
    expect(options[1]!.description).toBe('可派单 · 1 个进行中 · ⭐ 4.90 (12单完工)');
    expect(options[2]!.description).toBe('当前订单不可派 · ⭐ 4.90 (12单完工)');
    expect(options[3]!.description).toBe('暂不可接单 · ⭐ 4.90 (12单完工)');
  });

  it('adding a provider still lists the team', () => {
    const options = targetOptions({ action: 'add-provider', providers, candidates, order });
    expect(options.map((o) => o.value)).toContain('mate');
  });
});

const NOW = Date.parse('2026-12-16T12:00:00Z');
const changeRequest = (id: string, extra: Partial<ServiceProviderChangeRequest>) =>
  ({
    documentId: id,
    requestNo: `SC${id}`,
    orderId: 'o1',
    order: { documentId: 'o1' },
    proposedServiceProvider: ref('t'),
    status: 'APPROVED',
    expiresAt: '2026-12-17T12:00:00Z',
    forcedAt: null,
    ...extra,
  }) satisfies ServiceProviderChangeRequest;

describe('usable change requests', () => {
  it('an expired approval is usable only when forced', () => {
    const expired = changeRequest('x', { expiresAt: '2026-12-15T12:00:00Z' });
    const forced = changeRequest('f', {
      expiresAt: '2026-12-15T12:00:00Z',
      forcedAt: '2026-12-15T10:00:00Z',
    });
    const other = changeRequest('o', { proposedServiceProvider: ref('someone') });
    expect(
      usableChangeRequests([expired, forced, other], 'o1', 't', NOW).map((r) => r.documentId),
    ).toEqual(['f']);
  });

  it('chooses the only usable request and clears a vanished choice', () => {
    expect(settleLinkedRequest(null, [changeRequest('a', {})])).toBe('a');
    expect(
      settleLinkedRequest('gone', [changeRequest('a', {}), changeRequest('b', {})]),
    ).toBeNull();
    expect(settleLinkedRequest('b', [changeRequest('a', {}), changeRequest('b', {})])).toBe('b');
  });
});

const ALL_ACTIONS: OrderActionCode[] = [
  'ASSIGN',
  'REASSIGN',
  'ADD_SERVICE_PROVIDER',
  'UPDATE_COLLABORATION_SHARES',
  'REMOVE_SERVICE_PROVIDER',
  'CORRECT_PROGRESS',
  'REPORT_PROGRESS_ON_BEHALF',
];
const shareRows = (...bps: number[]) =>
  bps.map((rateBps, i) => ({
    serviceProviderId: `p${i}`,
    rateBps,
    percentText: String(rateBps / 100),
    afterSaleCountEnabled: true,
    allocation: null,
  }));
const file = (mediaType: string, i: number) => ({
  documentId: `f${i}`,
  fileNo: `PG${i}`,
  mediaType,
  sizeBytes: '1024',
});
const passing: DispatchCheck = {
  action: 'reassign',
  canReadOrder: true,
  allowed: ALL_ACTIONS,
  linked: null,
  invitationOpen: false,
  options: 'ready',
  candidates: 'ready',
  targetId: 't',
  targetShown: true,
  targetIsCandidate: true,
  changeRequests: null,
  chosenChangeRequestId: null,
  removableIds: ['m'],
  removeId: 'm',
  shares: shareRows(0, 10000),
  confirmed: true,
  percentText: '50',
  currentPercent: 40,
  description: '完成两局',
  files: [file('IMAGE', 1), file('VIDEO', 2)],
  reason: '原打手临时有事',
};

describe('dispatch validation chain', () => {
  it.each<[string, Partial<DispatchCheck>, string | null]>([
    ['everything in place', {}, null],
    ['no order.read', { canReadOrder: false }, '当前操作需要订单读取权限以获取最新状态和版本'],
    ['detail not read', { allowed: null }, '正在读取最新订单版本'],
    ['action not allowed', { allowed: ['ASSIGN'] }, '当前订单状态或账号权限不支持可执行操作'],
    [
      'owner request counts only reassign',
      { linked: 'owner', action: 'add-provider' },
      '当前订单状态或账号权限不支持可执行操作',
    ],
    [
      'open invitation blocks shares',
      { action: 'shares', invitationOpen: true, shares: shareRows(10000) },
      '当前已有待确认打手邀请，请先取消邀请或等待目标打手处理',
    ],
    ['options loading', { options: 'loading' }, '正在读取打手列表'],
    ['options failed', { options: 'failed' }, '打手列表读取失败'],
    ['candidates loading', { candidates: 'loading' }, '正在校验订单可派打手'],
    ['candidates failed', { candidates: 'failed' }, '订单可派打手校验失败'],
    ['no target', { targetId: null }, '请选择目标打手'],
    ['target not shown', { targetShown: false }, '目标打手当前不在打手列表中'],
    ['target not a candidate', { targetIsCandidate: false }, '目标打手当前不在可派单候选列表中'],
    [
      'approved requests loading',
      { action: 'assign', changeRequests: { state: 'loading', usableIds: [] } },
      '正在读取老板已批准的指定打手更换申请',
    ],
    [
      'approved requests failed',
      { action: 'assign', changeRequests: { state: 'failed', usableIds: [] } },
      '指定打手更换申请读取失败',
    ],
    [
      'two usable requests, none chosen',
      { action: 'assign', changeRequests: { state: 'ready', usableIds: ['a', 'b'] } },
      '存在多条可用的指定打手更换申请，请选择本次派单使用的一条',
    ],
    [
      'chosen request not usable',
      {
        action: 'assign',
        changeRequests: { state: 'ready', usableIds: ['a'] },
        chosenChangeRequestId: 'x',
      },
      '所选更换申请与当前订单或目标打手不匹配',
    ],
    [
      'nobody to remove',
      { action: 'remove-provider', removableIds: [], shares: shareRows(10000) },
      '当前订单没有可移除的协作打手',
    ],
    [
      'none chosen to remove',
      { action: 'remove-provider', removeId: null, shares: shareRows(10000) },
      '请选择要移除的协作打手',
    ],
    [
      'lead chosen to remove',
      { action: 'remove-provider', removeId: 'lead', shares: shareRows(10000) },
      '只能移除当前履约中的非主协作打手',
    ],
    ['too few shares', { shares: shareRows(10000) }, '合作分成至少需要 2 个参与打手'],
    [
      'rate not an integer',
      { shares: shareRows(0.5, 9999.5) },
      '每个打手的分成比例必须在 0%～100% 之间',
    ],
    ['sum 9999', { shares: shareRows(1, 9998) }, '合作分成合计必须为 100%'],
    ['not confirmed', { confirmed: false }, '请人工确认本次完整分成比例与售后计数设置'],
    [
      'percent not an integer',
      { action: 'correct-progress', percentText: '50.5' },
      '进度必须为 0～100 的整数',
    ],
    [
      'report below current names it',
      { action: 'report-progress', percentText: '30' },
      '代报进度不能低于当前 40%',
    ],
    ['empty description', { action: 'correct-progress', description: '  ' }, '请填写进度说明'],
    [
      'one file',
      { action: 'report-progress', files: [file('IMAGE', 1)] },
      '请先上传 2～9 个同时包含图片和视频的代报进度凭证',
    ],
    ['short reason', { reason: ' 四个字啊 '.slice(0, 5) }, '操作原因至少填写 5 个字'],
  ])('%s', (_name, change, message) => {
    expect(dispatchProblem({ ...passing, ...change })).toBe(message);
  });
});

const chosen = (name: string, type: string, size = 100): ChosenFile => ({
  name,
  size,
  lastModified: 1,
  type,
});

describe('evidence rules', () => {
  const image = (i: number) => chosen(`图${i}.jpg`, 'image/jpeg', i);
  const video = (i: number) => chosen(`视频${i}.mp4`, 'video/mp4', i);
  it.each<[string, ChosenFile[], boolean, string | null]>([
    ['an image and a video', [image(1), video(1)], true, null],
    ['no permission', [image(1), video(1)], false, '当前账号没有代报订单进度权限'],
    ['one file', [image(1)], true, '请选择 2～9 个进度凭证'],
    [
      '10 files',
      [...Array.from({ length: 9 }, (_, i) => image(i)), video(1)],
      true,
      '请选择 2～9 个进度凭证',
    ],
    ['the same file twice', [image(1), image(1), video(1)], true, '不能重复选择同一个进度凭证'],
    [
      'a document',
      [image(1), video(1), chosen('a.pdf', 'application/pdf')],
      true,
      '进度凭证只支持图片或视频',
    ],
    ['no image', [video(1), video(2)], true, '进度凭证至少需要一张图片'],
    [
      '9 images, no video',
      Array.from({ length: 9 }, (_, i) => image(i)),
      true,
      '进度凭证至少需要一段视频',
    ],
  ])('%s', (_name, files, canReport, message) => {
    expect(evidenceProblem(files, canReport)).toBe(message);
  });
});
