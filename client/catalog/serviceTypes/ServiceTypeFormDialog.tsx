import { useState } from 'react';
import * as Tabs from '@radix-ui/react-tabs';
import { CommandDialog, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { catalogKeys, saveServiceType, useAttributeChoices } from '../api';
import { ChoicePicker, type Choice } from '../components/ChoicePicker';
import { Field, inputClass, textAreaClass } from '../components/controls';
import type { ServiceType } from '../model/catalogTypes';
import {
  checkServiceTypeForm,
  EMPTY_SERVICE_TYPE_FORM,
  serviceTypeFormOf,
  type ServiceTypeForm,
} from '../model/serviceTypeRules';

const tabClass =
  'rounded-md px-3 py-1 text-sm text-slate-600 data-[state=active]:bg-white data-[state=active]:font-medium data-[state=active]:shadow-sm dark:text-slate-300 dark:data-[state=active]:bg-slate-900';

export function ServiceTypeFormDialog({
  target,
  onClose,
}: {
  target: ServiceType | null;
  onClose: () => void;
}) {
  const editing = target !== null;
  const [form, setForm] = useState<ServiceTypeForm>(() =>
    target ? serviceTypeFormOf(target) : EMPTY_SERVICE_TYPE_FORM,
  );
  const set = <K extends keyof ServiceTypeForm>(key: K, value: ServiceTypeForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const { games, choices } = useAttributeChoices();
  const gameItems: Choice[] = (games.data?.items ?? []).map((game) => ({
    id: game.documentId,
    label: game.name,
    detail: game.code,
  }));
  const attributeItems: Choice[] = choices.map((choice) => ({
    id: choice.id,
    label: choice.name,
    detail: `${choice.gameName} · ${choice.pathLabel}`,
    depth: choice.depth,
    searchText: choice.code,
  }));
  const command = useCommand({
    send: saveServiceType,
    invalidates: [catalogKeys.all],
    conflict: { reread: [catalogKeys.all] },
    failureText: '保存服务类型失败',
    successText: editing ? '服务类型资料已更新' : '服务类型已成功创建',
    onSuccess: onClose,
  });
  const locked = command.running;
  const submit = () => {
    const checked = checkServiceTypeForm(form);
    if (!checked.ok) {
      message.error(checked.error);
      return;
    }
    void command.submit({ serviceTypeId: target?.documentId ?? null, body: checked.body });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={editing ? `编辑服务类型: ${target.name}` : '新建服务类型'}
      description="服务类型属于全局独立业务分类。保存后即可在游戏与属性配置中快速挂载。"
      size="lg"
      running={command.running}
      confirm={{ label: editing ? '保存服务类型资料' : '确认创建服务类型', onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        <div className="grid gap-3 sm:grid-cols-2">
          <Field
            label="服务编码"
            required
            hint={
              editing ? '业务编码创建后不可修改' : '以小写字母开头，2-50 位小写字母/数字/短横线'
            }
          >
            {(id) => (
              <input
                id={id}
                className={`${inputClass} font-mono`}
                maxLength={50}
                placeholder="例如 peiwan / meng-gong"
                readOnly={editing}
                disabled={locked}
                value={form.code}
                onChange={(event) => set('code', event.target.value.toLowerCase())}
              />
            )}
          </Field>
          <Field label="服务名称" required hint="用于客户端展示的标准业务名称">
            {(id) => (
              <input
                id={id}
                className={inputClass}
                maxLength={80}
                placeholder="例如 陪玩 / 猛攻 / 跑刀"
                disabled={locked}
                value={form.name}
                onChange={(event) => set('name', event.target.value)}
              />
            )}
          </Field>
        </div>
        <Field label="排序权重" hint="数字越小在前端展示越靠前">
          {(id) => (
            <input
              id={id}
              type="number"
              min={0}
              className={`${inputClass} w-32`}
              disabled={locked}
              value={form.sortOrder}
              onChange={(event) => set('sortOrder', event.target.value)}
            />
          )}
        </Field>
        <Field label="服务简介与定位说明">
          {(id) => (
            <textarea
              id={id}
              className={textAreaClass}
              maxLength={1000}
              placeholder="填写此服务类型的具体业务定义、履约特点或面向用户的说明..."
              disabled={locked}
              value={form.intro}
              onChange={(event) => set('intro', event.target.value)}
            />
          )}
        </Field>
        <Tabs.Root defaultValue="games">
          <Tabs.List className="mb-2 inline-flex gap-1 rounded-lg bg-slate-100 p-1 dark:bg-slate-800">
            <Tabs.Trigger value="games" className={tabClass}>
              挂载游戏 ({form.gameIds.length})
            </Tabs.Trigger>
            <Tabs.Trigger value="attributes" className={tabClass}>
              挂载属性节点 ({form.attributeIds.length})
            </Tabs.Trigger>
          </Tabs.List>
          <Tabs.Content value="games">
            <ChoicePicker
              label="挂载游戏"
              items={gameItems}
              selected={form.gameIds}
              onChange={(next) => set('gameIds', next)}
              filterPlaceholder="筛选游戏..."
              emptyText="暂无可关联游戏"
              noMatchText="未找到匹配的项目"
              disabled={locked}
            />
          </Tabs.Content>
          <Tabs.Content value="attributes">
            <ChoicePicker
              label="挂载属性节点"
              items={attributeItems}
              selected={form.attributeIds}
              onChange={(next) => set('attributeIds', next)}
              filterPlaceholder="筛选属性或地图..."
              emptyText="当前游戏或全局没有配置属性树"
              noMatchText="未找到匹配的属性节点"
              disabled={locked}
            />
          </Tabs.Content>
        </Tabs.Root>
      </div>
    </CommandDialog>
  );
}
