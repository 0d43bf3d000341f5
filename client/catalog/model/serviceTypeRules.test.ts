import { describe, expect, it } from 'vitest';
import { choiceMatches, selectAll, type Choice } from '../components/ChoicePicker';
import { attributeChoices } from './attributeChoices';
import type { AttributeNode, ServiceType } from './catalogTypes';
import {
  checkServiceTypeForm,
  EMPTY_SERVICE_TYPE_FORM,
  references,
  statusReason,
} from './serviceTypeRules';

const type = (patch: Partial<ServiceType>): ServiceType => ({
  documentId: 't1',
  code: 'peiwan',
  name: '陪玩',
  intro: null,
  sortOrder: 0,
  status: 'ENABLED',
  ...patch,
});
const ref = (id: string) => ({ documentId: id, name: id });

describe('references', () => {
  it.each([
    { name: 'nothing bound', patch: {}, total: 0 },
    { name: 'one package only', patch: { packageCount: 1 }, total: 1 },
    {
      name: 'id lists when there are no object lists',
      patch: { gameIds: ['g1', 'g2'], attributeIds: ['a1'] },
      total: 3,
    },
    {
      name: 'object lists before id lists',
      patch: {
        games: [ref('g1')],
        gameIds: ['g1', 'g2'],
        attributes: [],
        attributeIds: ['a1'],
        packageCount: 2,
      },
      total: 3,
    },
  ])('$name → $total', ({ patch, total }) => {
    expect(references(type(patch)).total).toBe(total);
  });
});

describe('checkServiceTypeForm', () => {
  const CODE_ERROR =
    '服务编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位（如: meng-gong, peiwan）';
  it.each([
    { patch: { code: 'MENG-GONG', name: '猛攻' }, result: { ok: true, code: 'meng-gong' } },
    { patch: { code: 'm', name: '猛攻' }, result: { ok: false, error: CODE_ERROR } },
    {
      patch: { code: 'meng', name: ' ' },
      result: { ok: false, error: '服务名称需填写 1-80 个字' },
    },
    {
      patch: { code: 'meng', name: '猛攻', intro: '字'.repeat(1001) },
      result: { ok: false, error: '服务简介不能超过 1000 个字' },
    },
    {
      patch: { code: 'meng', name: '猛攻', sortOrder: '2.5' },
      result: { ok: false, error: '展示排序必须是大于等于 0 的整数' },
    },
  ])('$patch', ({ patch, result }) => {
    const checked = checkServiceTypeForm({ ...EMPTY_SERVICE_TYPE_FORM, ...patch });
    if (result.ok) expect(checked).toMatchObject({ ok: true, body: { code: result.code } });
    else expect(checked).toEqual(result);
  });

  it.each([
    { reason: '  ', to: 'DISABLED' as const, sent: '停用服务类型' },
    { reason: '', to: 'ENABLED' as const, sent: '启用服务类型' },
    { reason: ' 暂停接单 ', to: 'DISABLED' as const, sent: '暂停接单' },
  ])('a status reason "$reason" is sent as "$sent"', ({ reason, to, sent }) => {
    expect(statusReason(reason, to)).toBe(sent);
  });
});

describe('"全选"', () => {
  const items: Choice[] = [
    { id: 'g1', label: '王者荣耀', detail: 'honor-of-kings' },
    { id: 'g2', label: '英雄联盟', detail: 'league-of-legends' },
    { id: 'g3', label: '停用类型', disabled: true },
    { id: 'g4', label: '已选停用', disabled: true },
  ];
  it('takes every listed item, also those the filter hides, and keeps chosen disabled ones', () => {
    expect(items.filter((item) => choiceMatches(item, 'LEAGUE')).map((i) => i.id)).toEqual(['g2']);
    expect(selectAll(items, ['g4'])).toEqual(['g1', 'g2', 'g4']);
  });
});

describe('attributeChoices', () => {
  const node = (id: string, children: AttributeNode[] = []) =>
    ({ documentId: id, name: id.toUpperCase(), code: id, children }) as unknown as AttributeNode;
  it('lists every node depth first with its depth and path', () => {
    const choices = attributeChoices([
      {
        documentId: 'g1',
        name: '王者',
        nodes: [node('a', [node('b', [node('c')]), node('d')]), node('e')],
      },
      { documentId: 'g2', name: '联盟', nodes: [node('f')] },
    ]);
    expect(choices.map((c) => [c.id, c.depth, c.pathLabel, c.gameName])).toEqual([
      ['a', 0, 'A', '王者'],
      ['b', 1, 'A / B', '王者'],
      ['c', 2, 'A / B / C', '王者'],
      ['d', 1, 'A / D', '王者'],
      ['e', 0, 'E', '王者'],
      ['f', 0, 'F', '联盟'],
    ]);
  });
});
