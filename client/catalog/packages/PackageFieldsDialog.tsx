import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { ArrowDown, ArrowUp } from 'lucide-react';
import { useCommand } from '@/core/command';
import { label, options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { Button, DialogFrame, message, Select } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import {
  catalogKeys,
  changePackageFieldStatus,
  fetchPackageFields,
  reorderPackageFields,
  savePackageField,
} from '../api';
import { Field, inputClass, textAreaClass, Toggle, useStatusLabel } from '../components/controls';
import type { PackageField, PackageFieldType, ServicePackage } from '../model/catalogTypes';
import {
  checkFieldForm,
  fieldFormOf,
  NEW_FIELD_FORM,
  reorderBody,
  type FieldForm,
} from '../model/packageRules';

const FIELD_TYPES: PackageFieldType[] = ['TEXT', 'PASSWORD', 'SINGLE_SELECT', 'IMAGE'];

export function PackageFieldsDialog({
  pkg,
  onClose,
}: {
  pkg: ServicePackage;
  onClose: () => void;
}) {
  const types = useDictionary('PACKAGE_FIELD_TYPE');
  const statusLabel = useStatusLabel();
  const fields = useQuery({
    queryKey: catalogKeys.packageFields(pkg.documentId),
    queryFn: ({ signal }) => fetchPackageFields(pkg.documentId, signal),
  });
  const list = fields.data ?? [];
  const missingIds = list.some((field) => !field.documentId);
  const [editing, setEditing] = useState<PackageField | null>(null);
  const [form, setForm] = useState<FieldForm>(NEW_FIELD_FORM);
  const [reason, setReason] = useState('');
  const set = <K extends keyof FieldForm>(key: K, value: FieldForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const startNew = () => {
    setEditing(null);
    setForm(NEW_FIELD_FORM);
  };
  const save = useCommand({
    send: savePackageField,
    invalidates: [catalogKeys.all],
    failureText: '套餐字段保存失败',
    successText: editing ? '套餐字段已更新' : '套餐字段已创建',
    onSuccess: startNew,
  });
  const status = useCommand({
    send: changePackageFieldStatus,
    invalidates: [catalogKeys.all],
    failureText: '字段状态更新失败',
    successText: '字段状态已更新',
    onSuccess: () => setReason(''),
  });
  const reorder = useCommand({
    send: reorderPackageFields,
    invalidates: [catalogKeys.all],
    failureText: '字段排序失败',
    successText: '字段顺序已更新',
  });
  const running = save.running || status.running || reorder.running;

  const submit = () => {
    const checked = checkFieldForm(form, editing, list.length);
    if (!checked.ok) {
      message.error(checked.error);
      return;
    }
    void save.submit({
      packageId: pkg.documentId,
      fieldId: editing?.documentId ?? null,
      body: checked.body,
    });
  };
  const move = (index: number, step: -1 | 1) => {
    const body = reorderBody(list, index, step);
    if (!body) {
      if (missingIds) message.error('后端字段响应缺少文档 ID，暂时不能排序');
      return;
    }
    void reorder.submit({ packageId: pkg.documentId, body });
  };
  const toggle = (field: PackageField) => {
    if (reason.trim() === '') {
      message.error('请填写状态变更原因');
      return;
    }
    if (!field.documentId) return;
    void status.submit({
      fieldId: field.documentId,
      body: {
        status: field.status === 'ENABLED' ? 'DISABLED' : 'ENABLED',
        reason: reason.trim(),
      },
    });
  };

  return (
    <DialogFrame
      open
      onClose={onClose}
      locked={running}
      size="lg"
      title={`${pkg.name} · 下单字段`}
      description="字段决定用户下单时需要补充的资料。敏感字段会按后端安全规则处理。"
      footer={
        <Button variant="secondary" disabled={running} onClick={onClose}>
          关闭
        </Button>
      }
    >
      <div className="flex flex-col gap-4">
        <div className="flex items-end gap-2">
          <div className="flex-1">
            <Field label="启停操作原因">
              {(id) => (
                <input
                  id={id}
                  className={inputClass}
                  placeholder="执行启停前填写"
                  value={reason}
                  disabled={running}
                  onChange={(event) => setReason(event.target.value)}
                />
              )}
            </Field>
          </div>
          <Button variant="secondary" disabled={running} onClick={startNew}>
            新建字段
          </Button>
        </div>
        {missingIds ? (
          <p className="text-xs text-amber-700">
            后端列表未返回字段 documentId，因此编辑、启停和排序已禁用；创建与查看不受影响。
          </p>
        ) : null}
        {list.length === 0 ? (
          <p className={`text-sm ${mutedText}`}>暂无下单字段</p>
        ) : (
          <ul aria-label="下单字段" className="flex flex-col divide-y divide-slate-100">
            {list.map((field, index) => (
              <li
                key={field.documentId ?? field.fieldKey}
                data-field-key={field.fieldKey}
                className="flex items-center gap-2 py-1.5 text-sm"
              >
                <span className="flex-1">
                  {field.label}{' '}
                  <span className={`text-xs ${mutedText}`}>
                    {label(types, field.fieldType)} · {statusLabel(field.status)}
                  </span>
                </span>
                <Button
                  size="sm"
                  variant="secondary"
                  aria-label="上移字段"
                  disabled={running || index === 0 || missingIds}
                  onClick={() => move(index, -1)}
                >
                  <ArrowUp className="h-3.5 w-3.5" aria-hidden />
                </Button>
                <Button
                  size="sm"
                  variant="secondary"
                  aria-label="下移字段"
                  disabled={running || index === list.length - 1 || missingIds}
                  onClick={() => move(index, 1)}
                >
                  <ArrowDown className="h-3.5 w-3.5" aria-hidden />
                </Button>
                <Button
                  size="sm"
                  variant="secondary"
                  disabled={running || !field.documentId}
                  onClick={() => {
                    setEditing(field);
                    setForm(fieldFormOf(field));
                  }}
                >
                  编辑字段
                </Button>
                <Button
                  size="sm"
                  variant="secondary"
                  disabled={running || !field.documentId}
                  onClick={() => toggle(field)}
                >
                  {field.status === 'ENABLED' ? '停用' : '启用'}
                </Button>
              </li>
            ))}
          </ul>
        )}
        <section className="flex flex-col gap-3 rounded border border-slate-200 p-3 dark:border-slate-700">
          <h3 className="text-sm font-semibold">
            {editing ? `编辑 ${editing.label}` : '新建字段'}
          </h3>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="字段键">
              {(id) => (
                <input
                  id={id}
                  className={`${inputClass} font-mono`}
                  readOnly={editing !== null}
                  disabled={running}
                  value={form.fieldKey}
                  onChange={(event) => set('fieldKey', event.target.value)}
                />
              )}
            </Field>
            <Field label="字段名称">
              {(id) => (
                <input
                  id={id}
                  className={inputClass}
                  disabled={running}
                  value={form.label}
                  onChange={(event) => set('label', event.target.value)}
                />
              )}
            </Field>
            <Field label="字段类型">
              {(id) => (
                <Select
                  id={id}
                  aria-label="字段类型"
                  disabled={running}
                  options={dictionaryOptions(types, FIELD_TYPES)}
                  value={form.fieldType}
                  onChange={(value) => {
                    if (!value) return;
                    const fieldType = value as PackageFieldType;
                    setForm((current) => ({
                      ...current,
                      fieldType,
                      sensitive: fieldType === 'PASSWORD' ? true : current.sensitive,
                    }));
                  }}
                />
              )}
            </Field>
            <div className="flex items-end gap-4">
              <Toggle
                label="必填"
                checked={form.required}
                disabled={running}
                onChange={(checked) => set('required', checked)}
              />
              <Toggle
                label="敏感信息"
                checked={form.sensitive}
                disabled={running}
                onChange={(checked) => set('sensitive', checked)}
              />
            </div>
            <Field label="占位提示">
              {(id) => (
                <input
                  id={id}
                  className={inputClass}
                  disabled={running}
                  value={form.placeholder}
                  onChange={(event) => set('placeholder', event.target.value)}
                />
              )}
            </Field>
            <Field label="帮助说明">
              {(id) => (
                <input
                  id={id}
                  className={inputClass}
                  disabled={running}
                  value={form.helpText}
                  onChange={(event) => set('helpText', event.target.value)}
                />
              )}
            </Field>
          </div>
          <Field label="选项（每行 value=显示名称）">
            {(id) => (
              <textarea
                id={id}
                className={textAreaClass}
                disabled={running}
                value={form.optionsText}
                onChange={(event) => set('optionsText', event.target.value)}
              />
            )}
          </Field>
          <div className="flex justify-end gap-2">
            {editing ? (
              <Button variant="secondary" disabled={running} onClick={startNew}>
                取消编辑
              </Button>
            ) : null}
            <Button disabled={running} onClick={submit}>
              {editing ? '保存字段' : '添加字段'}
            </Button>
          </div>
        </section>
      </div>
    </DialogFrame>
  );
}
