import { useState } from 'react';
import { CommandDialog, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { catalogKeys, savePackage, useAttributeChoices, useServiceTypeChoices } from '../api';
import { ChoicePicker } from '../components/ChoicePicker';
import { Field, inputClass, textAreaClass, Toggle } from '../components/controls';
import type { ServicePackage } from '../model/catalogTypes';
import {
  checkPackageForm,
  NEW_PACKAGE_FORM,
  packageFormOf,
  type PackageForm,
} from '../model/packageRules';

export function PackageEditorDialog({
  target,
  onClose,
}: {
  target: ServicePackage | null;
  onClose: () => void;
}) {
  const editing = target !== null;
  const [form, setForm] = useState<PackageForm>(() =>
    target ? packageFormOf(target) : NEW_PACKAGE_FORM,
  );
  const set = <K extends keyof PackageForm>(key: K, value: PackageForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const { games, choices } = useAttributeChoices();
  const types = useServiceTypeChoices();
  const command = useCommand({
    send: savePackage,
    invalidates: [catalogKeys.all],
    failureText: '套餐保存失败',
    successText: editing ? '套餐已更新' : '套餐已创建，默认处于下架状态',
    onSuccess: onClose,
  });
  const locked = command.running;
  const general =
    form.gameIds.length === 0 && form.attributeIds.length === 0 && form.serviceTypeIds.length === 0;
  const submit = () => {
    const checked = checkPackageForm(form, target);
    if (!checked.ok) {
      message.warning(checked.warning);
      return;
    }
    void command.submit({ packageId: target?.documentId ?? null, body: checked.body });
  };
  const text = (
    key: keyof PackageForm,
    label: string,
    options: {
      required?: boolean;
      hint?: string;
      max: number;
      placeholder: string;
      area?: boolean;
    },
  ) => (
    <Field label={label} required={options.required} hint={options.hint}>
      {(id) =>
        options.area ? (
          <textarea
            id={id}
            className={textAreaClass}
            maxLength={options.max}
            placeholder={options.placeholder}
            disabled={locked}
            value={String(form[key])}
            onChange={(event) => set(key, event.target.value as never)}
          />
        ) : (
          <input
            id={id}
            className={inputClass}
            maxLength={options.max}
            placeholder={options.placeholder}
            disabled={locked}
            value={String(form[key])}
            onChange={(event) => set(key, event.target.value as never)}
          />
        )
      }
    </Field>
  );

  return (
    <CommandDialog
      open
      onClose={onClose}
      title={
        <>
          {editing ? '编辑游戏套餐' : '新增游戏套餐'}
          <span className="rounded border border-slate-200 px-1.5 text-xs font-normal text-slate-500 dark:border-slate-700 dark:text-slate-400">
            {editing ? `版本 v${target.configVersion}` : '右侧配置工作台'}
          </span>
        </>
      }
      description={
        editing
          ? `修改 ${target.name} 的售卖与交付配置，保存时将校验配置版本。`
          : '套餐是独立商品。价格为必填项；可多选或清空关联，未绑定仍可全域独立销售。'
      }
      size="lg"
      side="right"
      running={command.running}
      confirm={{ label: editing ? '保存套餐配置' : '创建套餐', onConfirm: submit }}
    >
      <div className="flex flex-col gap-4">
        <p className="rounded border border-sky-200 bg-sky-50 p-2 text-xs text-sky-900 dark:border-sky-800 dark:bg-sky-950 dark:text-sky-100">
          <span className="font-medium">独立商品销售与多维绑定机制：</span>
          套餐是独立的售卖单元，售价为必填项。可同时关联多个游戏、属性与服务类型；
          若全部不绑定，表示作为<span className="font-medium">「全平台通用/独立商品」</span>
          直接销售，不受任何游戏或属性目录限制。
        </p>
        <section className="flex flex-col gap-3">
          <SectionHeading title="基础信息" text="套餐识别标识与面向用户的基本呈现" />
          <Field label="套餐编码" required hint="稳定业务唯一标识，创建后不可修改。">
            {(id) => (
              <input
                id={id}
                className={`${inputClass} font-mono`}
                maxLength={50}
                placeholder="例如 DF_ESCORT_STANDARD"
                readOnly={editing}
                disabled={locked}
                value={form.packageCode}
                onChange={(event) => set('packageCode', event.target.value.toUpperCase())}
              />
            )}
          </Field>
          {text('name', '套餐名称', {
            required: true,
            hint: '面向客户端展示的商品标题。',
            max: 120,
            placeholder: '例如 标准护航套餐',
          })}
          {text('coverFileId', '封面文件 ID', {
            hint: editing
              ? '留空保留现有封面；输入已上传文件 documentId 可更新。'
              : '输入已上传业务图片的 documentId，可留空。',
            max: 64,
            placeholder: '业务文件 documentId',
          })}
          {text('summary', '套餐摘要', {
            hint: '简明概括服务价值，客户端列表展示，最多 500 字。',
            max: 500,
            placeholder: '概括适用场景、服务核心亮点与优势',
            area: true,
          })}
        </section>
        <section className="flex flex-col gap-3">
          <SectionHeading
            title="销售范围与维度绑定"
            text="支持多选或全不选（全不选即全域通用销售）"
          />
          <p className="text-xs">
            当前生效销售策略：
            {general
              ? '全域通用独立商品（无限制）'
              : `多维定制（游戏: ${form.gameIds.length} · 属性: ${form.attributeIds.length} · 服务: ${form.serviceTypeIds.length}）`}
          </p>
          <ChoicePicker
            label="适用游戏"
            items={(games.data?.items ?? []).map((g) => ({
              id: g.documentId,
              label: g.name,
              detail: g.code,
            }))}
            selected={form.gameIds}
            onChange={(next) => set('gameIds', next)}
            filterPlaceholder="搜索适用游戏..."
            emptyText="暂无可关联游戏"
            noMatchText="未找到匹配的项目"
            disabled={locked}
            scope={{
              noneText: '全游戏通用',
              noneHint: '未绑定特定游戏时，该套餐在全平台所有游戏中均可作为通用独立套餐售卖。',
            }}
          />
          <ChoicePicker
            label="关联游戏属性"
            items={choices.map((c) => ({
              id: c.id,
              label: c.name,
              detail: `${c.gameName} · ${c.pathLabel}`,
              depth: c.depth,
              searchText: c.code,
            }))}
            selected={form.attributeIds}
            onChange={(next) => set('attributeIds', next)}
            filterPlaceholder="搜索游戏、属性、编码或路径..."
            emptyText="当前游戏或全局没有配置属性树"
            noMatchText="未找到匹配的属性节点"
            disabled={locked}
            scope={{
              noneText: '不限游戏属性',
              noneHint: '属性按游戏与父子层级展示；未限定属性时，适用于所选游戏下的全部属性结构。',
            }}
          />
          <ChoicePicker
            label="关联服务类型"
            items={(types.data?.items ?? []).map((t) => ({
              id: t.documentId,
              label: t.status === 'ENABLED' ? t.name : `${t.name}（已停用）`,
              detail: t.code,
              disabled: t.status !== 'ENABLED',
            }))}
            selected={form.serviceTypeIds}
            onChange={(next) => set('serviceTypeIds', next)}
            filterPlaceholder="搜索关联服务类型..."
            emptyText="暂无可关联的服务类型"
            noMatchText="未找到匹配的项目"
            disabled={locked}
            scope={{ noneText: '不限服务类型' }}
          />
        </section>
        <section className="grid gap-3 sm:grid-cols-2">
          <div className="sm:col-span-2">
            <SectionHeading title="价格与打手调度" text="价格为必填项，影响老板支付与结算分润" />
          </div>
          {text('price', '套餐售价（元）', {
            required: true,
            max: 20,
            placeholder: '例如 199.00（必填）',
          })}
          {text('duration', '预计交付时长（分钟）', { required: true, max: 9, placeholder: '60' })}
          {text('rate', '成本扣减比例（%）', { required: true, max: 6, placeholder: '0 - 100' })}
          {text('sortOrder', '展示排序值', { required: true, max: 9, placeholder: '0' })}
          <div className="sm:col-span-2">
            <Toggle
              label="允许老板指定打手接单"
              hint="开启后老板可指定心仪打手；关闭后由系统统一进行派单与调度。"
              checked={form.allowDesignatedServiceProvider}
              disabled={locked}
              onChange={(checked) => set('allowDesignatedServiceProvider', checked)}
            />
          </div>
        </section>
        <section className="flex flex-col gap-3">
          <SectionHeading title="履约与服务规范" text="订单履行标准与客户约束" />
          {text('serviceContent', '服务内容', {
            required: true,
            hint: '清楚描述打手实际执行内容。',
            max: 10000,
            placeholder: '逐项说明本套餐包含的具体服务内容与范围',
            area: true,
          })}
          {text('deliveryStandard', '交付标准', {
            required: true,
            hint: '说明订单完成验收的判定口径。',
            max: 10000,
            placeholder: '例如目标段位、局数、结算截图凭证要求',
            area: true,
          })}
          {text('restrictionNote', '限制说明', {
            hint: '可填写不承接范围、特殊时间或账号状态限制。',
            max: 5000,
            placeholder: '若无特殊限制可留空',
            area: true,
          })}
          {text('ownerPreparation', '老板准备事项', {
            hint: '下单前后老板需配合准备的账号或游戏配置。',
            max: 5000,
            placeholder: '例如提前完成实名认证、开启二次验证、准备足够的游戏体力或道具等',
            area: true,
          })}
        </section>
      </div>
    </CommandDialog>
  );
}

function SectionHeading({ title, text }: { title: string; text: string }) {
  return (
    <div>
      <h3 className="text-sm font-semibold">{title}</h3>
      <p className={`text-xs ${mutedText}`}>{text}</p>
    </div>
  );
}
