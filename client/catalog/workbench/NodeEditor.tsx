import { useState } from 'react';
import { X } from 'lucide-react';
import { useCommand } from '@/core/command';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { isApiError } from '@/core/api';
import { Button, message, Select } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { catalogKeys, saveAttributeTree, uploadAttributeImage } from '../api';
import { ChoicePicker } from '../components/ChoicePicker';
import { Field, inputClass, textAreaClass, Toggle } from '../components/controls';
import {
  addImages,
  builtNode,
  FORM_ERROR_TEXT,
  GROUP_REQUIRED_TEXT,
  nodeFormErrors,
  nodeFormOf,
  NEW_NODE_FORM,
  treePayload,
  withSelectionMode,
  type NodeFieldErrors,
  type NodeForm,
  type NodeTarget,
} from '../model/attributeTree';
import type { AttributeTree, SelectionMode, ServiceType } from '../model/catalogTypes';

const SELECTION_MODES: SelectionMode[] = ['GROUP', 'SINGLE', 'MULTIPLE'];
const IMAGE_TYPES = 'image/jpeg,image/png,image/webp';

interface NodeEditorProps {
  gameId: string;
  gameName: string;
  tree: AttributeTree;
  target: NodeTarget;
  /** Names from the game through the ancestors to the node (or its parent). */
  path: string[];
  serviceTypes: readonly ServiceType[];
  canManage: boolean;
  onClose: () => void;
  onAddChild: () => void;
  onDelete: () => void;
}

export function NodeEditor({
  gameId,
  gameName,
  tree,
  target,
  path,
  serviceTypes,
  canManage,
  onClose,
  onAddChild,
  onDelete,
}: NodeEditorProps) {
  const modes = useDictionary('GAME_ATTRIBUTE_SELECTION_MODE');
  const [form, setForm] = useState<NodeForm>(() =>
    target.kind === 'edit' ? nodeFormOf(target.node) : NEW_NODE_FORM,
  );
  const [errors, setErrors] = useState<NodeFieldErrors>({});
  const [uploading, setUploading] = useState(false);
  const editing = target.kind === 'edit';
  const set = <K extends keyof NodeForm>(key: K, value: NodeForm[K]) => {
    setForm((current) => ({ ...current, [key]: value }));
    if (key in errors) setErrors((current) => ({ ...current, [key]: undefined }));
  };
  const command = useCommand({
    send: saveAttributeTree,
    invalidates: [catalogKeys.all],
    failureText: '属性保存失败',
    successText: editing ? '属性已成功更新' : '新属性已成功创建',
    onSuccess: onClose,
  });
  const locked = command.running || !canManage;

  const save = () => {
    const found = nodeFormErrors(form);
    setErrors(found);
    if (Object.values(found).some(Boolean)) {
      message.error(FORM_ERROR_TEXT);
      return;
    }
    if (form.selectionMode === 'GROUP' && form.requiredOnCustomOrder) {
      message.error(GROUP_REQUIRED_TEXT);
      return;
    }
    const node = builtNode(form, target, () => crypto.randomUUID());
    void command.submit({
      gameId,
      body: {
        expectedVersion: tree.configVersion,
        nodes: treePayload(tree.nodes, target, node),
        optionLinks: tree.optionLinks,
      },
    });
  };

  const upload = async (files: FileList | null, kind: 'icon' | 'assets') => {
    const chosen = [...(files ?? [])];
    if (chosen.length === 0) return;
    setUploading(true);
    try {
      const ids = await Promise.all(chosen.map((file) => uploadAttributeImage(file)));
      if (kind === 'icon') set('iconFileId', ids[0] ?? form.iconFileId);
      else
        setForm((current) => ({ ...current, assetFileIds: addImages(current.assetFileIds, ids) }));
    } catch (error) {
      if (isApiError(error) && (error.status === 401 || error.code === 'REQUEST_ABORTED')) return;
      message.error((error instanceof Error && error.message) || '属性素材上传失败');
    } finally {
      setUploading(false);
    }
  };

  const heading =
    target.kind === 'edit'
      ? '编辑属性节点'
      : target.kind === 'child'
        ? `新增「${target.parent.name}」的子属性`
        : '新增一级根属性';
  const trail = [
    gameName,
    ...path,
    ...(editing ? [] : [target.kind === 'root' ? '新一级属性' : '新子属性']),
  ];

  return (
    <section
      aria-label={heading}
      className="flex flex-col gap-3 rounded-lg border border-slate-200 bg-white p-4 dark:border-slate-700 dark:bg-slate-900"
    >
      <header className="flex items-start justify-between gap-2">
        <div>
          <h2 className="text-sm font-semibold">{heading}</h2>
          <p className={`text-xs ${mutedText}`}>{trail.join(' / ')}</p>
        </div>
        <button type="button" aria-label="关闭编辑" title="关闭编辑" onClick={onClose}>
          <X className="h-4 w-4" aria-hidden />
        </button>
      </header>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field label="属性名称" required hint={errors.name ? <Problem text={errors.name} /> : null}>
          {(id) => (
            <input
              id={id}
              className={inputClass}
              maxLength={120}
              placeholder="例如：烽火地带 / 航天基地 / 专家模式"
              disabled={locked}
              aria-invalid={errors.name ? true : undefined}
              value={form.name}
              onChange={(event) => set('name', event.target.value)}
            />
          )}
        </Field>
        <Field
          label="属性编码 (Code)"
          required
          hint={
            errors.code ? (
              <Problem text={errors.code} />
            ) : editing ? (
              '属性编码用于系统快照，创建后不可修改'
            ) : (
              '小写字母开头，支持小写字母、数字及下划线'
            )
          }
        >
          {(id) => (
            <input
              id={id}
              className={`${inputClass} font-mono`}
              maxLength={80}
              placeholder="例如：zone_beacon / map_aerospace"
              readOnly={editing}
              disabled={locked}
              aria-invalid={errors.code ? true : undefined}
              value={form.code}
              onChange={(event) => set('code', event.target.value.toLowerCase())}
            />
          )}
        </Field>
        <Field label="选择模式">
          {(id) => (
            <Select
              id={id}
              aria-label="选择模式"
              disabled={locked}
              options={dictionaryOptions(modes, SELECTION_MODES)}
              value={form.selectionMode}
              onChange={(value) =>
                value && setForm((current) => withSelectionMode(current, value as SelectionMode))
              }
            />
          )}
        </Field>
        <Field
          label="同级排序值 (升序)"
          hint={errors.sortOrder ? <Problem text={errors.sortOrder} /> : null}
        >
          {(id) => (
            <input
              id={id}
              type="number"
              min={0}
              className={inputClass}
              disabled={locked}
              aria-invalid={errors.sortOrder ? true : undefined}
              value={form.sortOrder}
              onChange={(event) => set('sortOrder', event.target.value)}
            />
          )}
        </Field>
      </div>
      <Field label="属性描述说明">
        {(id) => (
          <textarea
            id={id}
            className={textAreaClass}
            maxLength={2000}
            placeholder="填写此属性的适用模式、准入门槛或履约细节说明..."
            disabled={locked}
            value={form.description}
            onChange={(event) => set('description', event.target.value)}
          />
        )}
      </Field>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field label="属性主图标">
          {(id) => (
            <div className="flex flex-col gap-1">
              <input
                id={id}
                type="file"
                accept={IMAGE_TYPES}
                disabled={locked || uploading}
                onChange={(event) => {
                  void upload(event.target.files, 'icon');
                  event.target.value = '';
                }}
              />
              {form.iconFileId ? (
                <span className="flex items-center gap-1 text-xs">
                  <span className="font-mono">{form.iconFileId}</span>
                  <button
                    type="button"
                    className="text-rose-600"
                    disabled={locked}
                    onClick={() => set('iconFileId', null)}
                  >
                    移除
                  </button>
                </span>
              ) : null}
            </div>
          )}
        </Field>
        <Field label="属性说明素材">
          {(id) => (
            <div className="flex flex-col gap-1">
              <input
                id={id}
                type="file"
                multiple
                accept={IMAGE_TYPES}
                disabled={locked || uploading}
                onChange={(event) => {
                  void upload(event.target.files, 'assets');
                  event.target.value = '';
                }}
              />
              {form.assetFileIds.length === 0 ? (
                <span className={`text-xs ${mutedText}`}>未绑定说明素材</span>
              ) : (
                <ul className="flex flex-wrap gap-1 text-xs">
                  {form.assetFileIds.map((assetId) => (
                    <li key={assetId}>
                      <button
                        type="button"
                        title="点击移除"
                        disabled={locked}
                        className="rounded border border-slate-200 px-1 font-mono"
                        onClick={() =>
                          set(
                            'assetFileIds',
                            form.assetFileIds.filter((current) => current !== assetId),
                          )
                        }
                      >
                        {assetId}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </div>
          )}
        </Field>
      </div>
      <div className="flex flex-wrap gap-4">
        <Toggle
          label="启用属性"
          hint="属性启用状态"
          checked={form.status === 'ENABLED'}
          disabled={locked}
          onChange={(checked) => set('status', checked ? 'ENABLED' : 'DISABLED')}
        />
        <Toggle
          label="定制下单必选"
          hint={form.selectionMode === 'GROUP' ? '分组模式不可必选' : '用户定制订单时必填'}
          checked={form.requiredOnCustomOrder}
          disabled={locked || form.selectionMode === 'GROUP'}
          onChange={(checked) => set('requiredOnCustomOrder', checked)}
        />
        <Toggle
          label="严格匹配"
          hint="打手匹配方式"
          checked={form.matchingBehavior === 'MATCH_REQUIRED'}
          disabled={locked}
          onChange={(checked) =>
            set('matchingBehavior', checked ? 'MATCH_REQUIRED' : 'INFORMATIONAL')
          }
        />
      </div>
      <Field
        label={`绑定服务类型 (已选 ${form.serviceTypeIds.length})`}
        hint="每个属性节点可绑定多个服务类型；游戏启用时，游戏自身或任一属性需绑定已启用服务类型。"
      >
        {() => (
          <ChoicePicker
            label="绑定服务类型"
            items={serviceTypes.map((type) => ({
              id: type.documentId,
              label: type.name,
              detail: type.code,
            }))}
            selected={form.serviceTypeIds}
            onChange={(next) => set('serviceTypeIds', next)}
            filterPlaceholder="筛选服务类型..."
            emptyText="未找到匹配的服务类型"
            noMatchText="未找到匹配的服务类型"
            disabled={locked}
          />
        )}
      </Field>
      <footer className="flex flex-wrap justify-end gap-2 border-t border-slate-100 pt-3 dark:border-slate-800">
        {editing && canManage ? (
          <>
            <Button variant="secondary" disabled={command.running} onClick={onAddChild}>
              为此属性添加子节点
            </Button>
            <Button variant="danger" disabled={command.running} onClick={onDelete}>
              删除此属性
            </Button>
          </>
        ) : null}
        <Button variant="secondary" disabled={command.running} onClick={onClose}>
          取消
        </Button>
        {canManage ? (
          <Button disabled={command.running || uploading} onClick={save}>
            {editing ? '保存属性修改' : '创建属性'}
          </Button>
        ) : null}
      </footer>
    </section>
  );
}

function Problem({ text }: { text: string }) {
  return <span className="text-rose-600">{text}</span>;
}
