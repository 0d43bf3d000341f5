// The attribute workbench's rules: the node form, the whole-tree payload a save sends, the
// tree filter and the counts.
import type {
  AttributeNode,
  AttributeOption,
  CatalogStatus,
  MatchingBehavior,
  SelectionMode,
} from './catalogTypes';
import { sortOrderOf } from './gameRules';

export interface NodeForm {
  name: string;
  code: string;
  description: string;
  selectionMode: SelectionMode;
  sortOrder: string;
  iconFileId: string | null;
  assetFileIds: string[];
  status: CatalogStatus;
  requiredOnCustomOrder: boolean;
  matchingBehavior: MatchingBehavior;
  serviceTypeIds: string[];
}

export const NEW_NODE_FORM: NodeForm = {
  name: '',
  code: '',
  description: '',
  selectionMode: 'GROUP',
  sortOrder: '0',
  iconFileId: null,
  assetFileIds: [],
  status: 'ENABLED',
  requiredOnCustomOrder: false,
  matchingBehavior: 'INFORMATIONAL',
  serviceTypeIds: [],
};

export function nodeFormOf(node: AttributeNode): NodeForm {
  return {
    name: node.name,
    code: node.code,
    description: node.description ?? '',
    selectionMode: node.selectionMode,
    sortOrder: String(node.sortOrder),
    iconFileId: node.icon?.documentId ?? null,
    assetFileIds: (node.assets ?? []).map((asset) => asset.documentId),
    status: node.status,
    requiredOnCustomOrder: node.requiredOnCustomOrder,
    matchingBehavior: node.matchingBehavior,
    serviceTypeIds: (node.serviceTypes ?? []).map((type) => type.documentId),
  };
}

export type NodeFieldErrors = Partial<Record<'name' | 'code' | 'sortOrder', string>>;

export const FORM_ERROR_TEXT = '请修正表单中的输入错误';
export const GROUP_REQUIRED_TEXT = '分组属性不能设置为下单必选';

/** Field errors of the node form; empty when it may be saved. */
export function nodeFormErrors(form: NodeForm): NodeFieldErrors {
  const errors: NodeFieldErrors = {};
  const name = form.name.trim();
  if (name === '') errors.name = '请填写属性名称';
  else if ([...name].length > 120) errors.name = '属性名称最多 120 个字符';
  const code = form.code.trim().toLowerCase();
  if (code === '') errors.code = '请填写属性编码';
  else if (!/^[a-z][a-z0-9_-]{0,79}$/.test(code)) {
    errors.code = '以小写字母开头，仅含小写字母、数字、下划线或中划线(最多80字符)';
  }
  if (sortOrderOf(form.sortOrder) === null) errors.sortOrder = '排序值须为大于等于 0 的整数';
  return errors;
}

/** "GROUP" cannot be required: choosing it unticks "定制下单必选". */
export function withSelectionMode(form: NodeForm, mode: SelectionMode): NodeForm {
  return {
    ...form,
    selectionMode: mode,
    requiredOnCustomOrder: mode === 'GROUP' ? false : form.requiredOnCustomOrder,
  };
}

export interface OptionPayload {
  documentId: string;
  code: string;
  name: string;
  description: string | null;
  iconFileId: string | null;
  assetFileIds: string[];
  metadata: unknown;
  status: CatalogStatus;
  sortOrder: number;
}

export interface NodePayload {
  documentId?: string;
  clientKey?: string;
  code: string;
  name: string;
  description: string | null;
  iconFileId: string | null;
  assetFileIds: string[];
  selectionMode: SelectionMode;
  requiredOnCustomOrder: boolean;
  matchingBehavior: MatchingBehavior;
  minSelections?: unknown;
  maxSelections?: unknown;
  metadata?: unknown;
  status: CatalogStatus;
  sortOrder: number;
  moveToRoot?: boolean;
  serviceTypeIds: string[];
  options: OptionPayload[];
  children: NodePayload[];
}

export function optionPayload(option: AttributeOption): OptionPayload {
  return {
    documentId: option.documentId,
    code: option.code,
    name: option.name,
    description: option.description,
    iconFileId: option.icon?.documentId ?? null,
    assetFileIds: (option.assets ?? []).map((asset) => asset.documentId),
    metadata: option.metadata,
    status: option.status,
    sortOrder: option.sortOrder,
  };
}

/** A node not being edited, as read: every field sent back unchanged. */
export function nodePayload(node: AttributeNode, root: boolean): NodePayload {
  return {
    documentId: node.documentId,
    code: node.code,
    name: node.name,
    description: node.description,
    iconFileId: node.icon?.documentId ?? null,
    assetFileIds: (node.assets ?? []).map((asset) => asset.documentId),
    selectionMode: node.selectionMode,
    requiredOnCustomOrder: node.requiredOnCustomOrder,
    matchingBehavior: node.matchingBehavior,
    minSelections: node.minSelections,
    maxSelections: node.maxSelections,
    metadata: node.metadata,
    status: node.status,
    sortOrder: node.sortOrder,
    moveToRoot: root,
    serviceTypeIds: (node.serviceTypes ?? []).map((type) => type.documentId),
    options: (node.options ?? []).map(optionPayload),
    children: (node.children ?? []).map((child) => nodePayload(child, false)),
  };
}

export type NodeTarget =
  | { kind: 'root' }
  | { kind: 'child'; parent: AttributeNode }
  | { kind: 'edit'; node: AttributeNode };

/** The node the form builds: the edited node keeps its children and options. */
export function builtNode(form: NodeForm, target: NodeTarget, newKey: () => string): NodePayload {
  const description = form.description.trim();
  const node: NodePayload = {
    code: form.code.trim().toLowerCase(),
    name: form.name.trim(),
    description: description === '' ? null : description,
    iconFileId: form.iconFileId,
    assetFileIds: form.assetFileIds,
    selectionMode: form.selectionMode,
    requiredOnCustomOrder: form.requiredOnCustomOrder,
    matchingBehavior: form.matchingBehavior,
    status: form.status,
    sortOrder: sortOrderOf(form.sortOrder) ?? 0,
    serviceTypeIds: form.serviceTypeIds,
    children: [],
    options: [],
  };
  if (target.kind === 'edit') {
    node.documentId = target.node.documentId;
    node.children = (target.node.children ?? []).map((child) => nodePayload(child, false));
    node.options = (target.node.options ?? []).map(optionPayload);
  } else {
    node.clientKey = `attribute-${newKey()}`;
  }
  return node;
}

/** The whole tree a save sends, with the built node put in its place. */
export function treePayload(
  roots: readonly AttributeNode[],
  target: NodeTarget,
  node: NodePayload,
): NodePayload[] {
  const tree = roots.map((root) => nodePayload(root, true));
  if (target.kind === 'root') return [...tree, { ...node, moveToRoot: true }];
  const wanted = target.kind === 'edit' ? target.node.documentId : target.parent.documentId;
  const place = (list: NodePayload[]): NodePayload[] =>
    list.map((current) => {
      if (current.documentId === wanted) {
        if (target.kind === 'edit') return { ...node, moveToRoot: current.moveToRoot };
        return { ...current, children: [...current.children, node] };
      }
      return { ...current, children: place(current.children) };
    });
  return place(tree);
}

/** A node passes the status filter and matches the search, or has a descendant that does. */
export function filterTree(
  nodes: readonly AttributeNode[],
  search: string,
  status: 'ALL' | CatalogStatus,
): AttributeNode[] {
  const needle = search.trim().toLowerCase();
  const matches = (node: AttributeNode) =>
    needle === '' ||
    [node.name, node.code, ...(node.serviceTypes ?? []).flatMap((t) => [t.name, t.code])].some(
      (text) => text.toLowerCase().includes(needle),
    );
  const out: AttributeNode[] = [];
  for (const node of nodes) {
    if (status !== 'ALL' && node.status !== status) continue;
    const children = filterTree(node.children ?? [], search, status);
    if (matches(node) || children.length > 0) {
      out.push({ ...node, children });
    }
  }
  return out;
}

export interface TreeCounts {
  total: number;
  roots: number;
  enabled: number;
  disabled: number;
  serviceTypes: number;
}

export function treeCounts(roots: readonly AttributeNode[]): TreeCounts {
  const counts: TreeCounts = {
    total: 0,
    roots: roots.length,
    enabled: 0,
    disabled: 0,
    serviceTypes: 0,
  };
  const types = new Set<string>();
  const visit = (node: AttributeNode) => {
    counts.total += 1;
    if (node.status === 'ENABLED') counts.enabled += 1;
    else counts.disabled += 1;
    for (const type of node.serviceTypes ?? []) types.add(type.documentId);
    for (const child of node.children ?? []) visit(child);
  };
  roots.forEach(visit);
  counts.serviceTypes = types.size;
  return counts;
}

/** Ids that have children: what "全部展开" opens. */
export function parentIds(roots: readonly AttributeNode[]): string[] {
  const out: string[] = [];
  const visit = (node: AttributeNode) => {
    if ((node.children ?? []).length > 0) out.push(node.documentId);
    (node.children ?? []).forEach(visit);
  };
  roots.forEach(visit);
  return out;
}

/** The ancestors of a node from its root, or null when it is not in the tree. */
export function pathTo(roots: readonly AttributeNode[], id: string): AttributeNode[] | null {
  for (const node of roots) {
    if (node.documentId === id) return [node];
    const below = pathTo(node.children ?? [], id);
    if (below) return [node, ...below];
  }
  return null;
}

/** Uploaded image ids added to the list once each. */
export function addImages(current: readonly string[], uploaded: readonly string[]): string[] {
  const out = [...current];
  for (const id of uploaded) if (!out.includes(id)) out.push(id);
  return out;
}
