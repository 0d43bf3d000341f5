import { describe, expect, it } from 'vitest';
import {
  addImages,
  builtNode,
  filterTree,
  NEW_NODE_FORM,
  nodeFormErrors,
  nodeFormOf,
  nodePayload,
  treeCounts,
  treePayload,
  withSelectionMode,
} from './attributeTree';
import type { AttributeNode } from './catalogTypes';

const node = (
  id: string,
  children: AttributeNode[] = [],
  patch: Partial<AttributeNode> = {},
): AttributeNode => ({
  documentId: id,
  code: id,
  name: id.toUpperCase(),
  description: null,
  icon: null,
  assets: [],
  selectionMode: 'SINGLE',
  requiredOnCustomOrder: false,
  matchingBehavior: 'INFORMATIONAL',
  minSelections: 1,
  maxSelections: 2,
  metadata: { keep: id },
  status: 'ENABLED',
  sortOrder: 0,
  serviceTypes: [],
  options: [],
  children,
  ...patch,
});

// a ─ b ─ c
//   └ d
// e
const roots = () => [node('a', [node('b', [node('c')]), node('d')]), node('e')];

describe('treePayload', () => {
  it('appends a new child last under a parent that has children; the rest goes unchanged', () => {
    const tree = roots();
    const form = { ...NEW_NODE_FORM, name: ' 新节点 ', code: 'New_Node', sortOrder: '3' };
    const child = builtNode(form, { kind: 'child', parent: tree[0]! }, () => 'uuid-1');
    const sent = treePayload(tree, { kind: 'child', parent: tree[0]! }, child);
    expect(sent.map((n) => [n.documentId, n.moveToRoot])).toEqual([
      ['a', true],
      ['e', true],
    ]);
    expect(sent[0]!.children.map((n) => n.documentId ?? n.clientKey)).toEqual([
      'b',
      'd',
      'attribute-uuid-1',
    ]);
    expect(sent[0]!.children[2]).toMatchObject({
      code: 'new_node',
      name: '新节点',
      sortOrder: 3,
      children: [],
      options: [],
    });
    expect(sent[0]!.children[0]).toEqual(nodePayload(tree[0]!.children[0]!, false));
    expect(sent[1]).toEqual(nodePayload(tree[1]!, true));
  });

  it('adds a new root last with moveToRoot', () => {
    const built = builtNode(
      { ...NEW_NODE_FORM, name: 'R', code: 'r' },
      { kind: 'root' },
      () => 'k',
    );
    const sent = treePayload(roots(), { kind: 'root' }, built);
    expect(sent.map((n) => n.documentId ?? n.clientKey)).toEqual(['a', 'e', 'attribute-k']);
    expect(sent[2]!.moveToRoot).toBe(true);
  });

  it('replaces a deep edited node in place, keeping its children and options, without the untouched limits', () => {
    const tree = roots();
    const target = tree[0]!.children[0]!; // b
    const form = { ...nodeFormOf(target), name: 'B2' };
    const edited = builtNode(form, { kind: 'edit', node: target }, () => 'never');
    const sent = treePayload(tree, { kind: 'edit', node: target }, edited);
    const b = sent[0]!.children[0]!;
    expect(b).toMatchObject({ documentId: 'b', name: 'B2', moveToRoot: false });
    expect(b).not.toHaveProperty('clientKey');
    expect(b).not.toHaveProperty('minSelections');
    expect(b).not.toHaveProperty('metadata');
    expect(b.children).toEqual([nodePayload(tree[0]!.children[0]!.children[0]!, false)]);
    expect(sent[0]!.children[1]).toEqual(nodePayload(tree[0]!.children[1]!, false));
    expect(sent[0]!.minSelections).toBe(1);
  });
});

describe('node form', () => {
  it.each([
    { patch: { name: ' ', code: 'a', sortOrder: '0' }, errors: { name: '请填写属性名称' } },
    {
      patch: { name: 'N', code: '1abc', sortOrder: '0' },
      errors: { code: '以小写字母开头，仅含小写字母、数字、下划线或中划线(最多80字符)' },
    },
    {
      patch: { name: 'N', code: '', sortOrder: '-1' },
      errors: { code: '请填写属性编码', sortOrder: '排序值须为大于等于 0 的整数' },
    },
    { patch: { name: 'N', code: 'Zone_A', sortOrder: '0' }, errors: {} },
  ])('$patch → $errors', ({ patch, errors }) => {
    expect(nodeFormErrors({ ...NEW_NODE_FORM, ...patch })).toEqual(errors);
  });

  it('unticks "定制下单必选" when the mode becomes GROUP', () => {
    const required = {
      ...NEW_NODE_FORM,
      selectionMode: 'SINGLE' as const,
      requiredOnCustomOrder: true,
    };
    expect(withSelectionMode(required, 'GROUP').requiredOnCustomOrder).toBe(false);
    expect(withSelectionMode(required, 'MULTIPLE').requiredOnCustomOrder).toBe(true);
  });
});

describe('filterTree and counts', () => {
  const typed = () => [
    node('a', [
      node('b', [
        node('c', [], {
          serviceTypes: [{ documentId: 't', name: '段位代练', code: 'rank-boost' }],
        }),
      ]),
      node('d'),
    ]),
    node('e', [node('f')], { status: 'DISABLED' }),
  ];
  const ids = (list: AttributeNode[]): unknown[] =>
    list.map((n) => (n.children.length ? [n.documentId, ids(n.children)] : n.documentId));

  it.each([
    {
      search: '',
      status: 'ALL' as const,
      shown: [
        ['a', [['b', ['c']], 'd']],
        ['e', ['f']],
      ],
    },
    { search: '段位', status: 'ALL' as const, shown: [['a', [['b', ['c']]]]] },
    { search: 'RANK-BOOST', status: 'ALL' as const, shown: [['a', [['b', ['c']]]]] },
    { search: 'f', status: 'ALL' as const, shown: [['e', ['f']]] },
    // A status miss hides the subtree, even the enabled f.
    { search: '', status: 'ENABLED' as const, shown: [['a', [['b', ['c']], 'd']]] },
    { search: 'zzz', status: 'ALL' as const, shown: [] },
  ])('"$search" / $status', ({ search, status, shown }) => {
    expect(ids(filterTree(typed(), search, status))).toEqual(shown);
  });

  it('counts every level, the roots, the statuses and distinct service types', () => {
    expect(treeCounts(typed())).toEqual({
      total: 6,
      roots: 2,
      enabled: 5,
      disabled: 1,
      serviceTypes: 1,
    });
  });
});

describe('addImages', () => {
  it('adds each uploaded id once', () => {
    expect(addImages(['f1'], ['f2', 'f1', 'f2'])).toEqual(['f1', 'f2']);
  });
});
