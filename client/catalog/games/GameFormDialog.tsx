import { useState } from 'react';
import { CommandDialog, useCommand } from '@/core/command';
import { message } from '@/core/ui';
import { catalogKeys, saveGame } from '../api';
import { Field, inputClass, textAreaClass, Toggle } from '../components/controls';
import type { Game } from '../model/catalogTypes';
import { checkGameForm, EMPTY_GAME_FORM, gameFormOf, type GameForm } from '../model/gameRules';

/** Creates a game (target null) or edits one. */
export function GameFormDialog({ target, onClose }: { target: Game | null; onClose: () => void }) {
  const editing = target !== null;
  const [form, setForm] = useState<GameForm>(() => (target ? gameFormOf(target) : EMPTY_GAME_FORM));
  const set = <K extends keyof GameForm>(key: K, value: GameForm[K]) =>
    setForm((current) => ({ ...current, [key]: value }));
  const command = useCommand({
    send: saveGame,
    invalidates: [catalogKeys.all],
    failureText: '保存游戏商品失败',
    successText: editing ? '游戏商品已更新' : '游戏商品已创建，默认处于停用状态',
    onSuccess: onClose,
  });
  const locked = command.running;

  const submit = () => {
    const checked = checkGameForm(form);
    if (!checked.ok) {
      message.warning(checked.warning);
      return;
    }
    void command.submit({ gameId: target?.documentId ?? null, body: checked.body });
  };

  return (
    <CommandDialog
      open
      onClose={onClose}
      title={editing ? '编辑游戏大类资料' : '新增游戏服务大类'}
      description={
        editing
          ? `调整 ${target.name} 的基础展示资料；商品编码为系统唯一锚点不可变更。`
          : '创建后默认处于停用状态，您可以在详情页补充配置好地图、套餐和服务类型后随时启用。'
      }
      size="lg"
      running={command.running}
      confirm={{ label: editing ? '保存资料修改' : '确认创建大类', onConfirm: submit }}
    >
      <div className="flex flex-col gap-3">
        <Field label="商品编码" required hint="系统底层路由与唯一业务编码，创建后不可修改。">
          {(id) => (
            <input
              id={id}
              className={`${inputClass} font-mono`}
              maxLength={50}
              placeholder="例如 delta-force / lol / valorant"
              readOnly={editing}
              disabled={locked}
              value={form.code}
              onChange={(event) => set('code', event.target.value.toLowerCase())}
            />
          )}
        </Field>
        <Field label="游戏名称" required hint="客户端、服务端及后台展示的标准名称。">
          {(id) => (
            <input
              id={id}
              className={inputClass}
              maxLength={80}
              placeholder="例如 三角洲行动"
              disabled={locked}
              value={form.name}
              onChange={(event) => set('name', event.target.value)}
            />
          )}
        </Field>
        <Field
          label="图标文件 ID"
          hint={
            editing ? (
              <span className="flex items-center gap-2">
                留空将保留当前配置图标。
                {target.iconUrl ? (
                  <img src={target.iconUrl} alt="当前图标" className="h-6 w-6 rounded" />
                ) : null}
              </span>
            ) : (
              '填写文件服务上传后的 documentId，可后续在详情中补充。'
            )
          }
        >
          {(id) => (
            <input
              id={id}
              className={`${inputClass} font-mono`}
              maxLength={64}
              placeholder="业务文件 documentId"
              disabled={locked}
              value={form.iconFileId}
              onChange={(event) => set('iconFileId', event.target.value)}
            />
          )}
        </Field>
        <Field label="游戏简介" hint="向用户与打手介绍游戏服务特点与主流模式（最多 1000 字）。">
          {(id) => (
            <textarea
              id={id}
              className={textAreaClass}
              maxLength={1000}
              placeholder="填写该游戏服务大类的简要介绍与服务定位..."
              disabled={locked}
              value={form.intro}
              onChange={(event) => set('intro', event.target.value)}
            />
          )}
        </Field>
        <Field label="展示与推荐" hint="排序值越小在客户端越靠前；推荐大类将在首页高光展示。">
          {(id) => (
            <div className="flex flex-wrap items-center gap-4">
              <input
                id={id}
                type="number"
                aria-label="排序权重"
                className={`${inputClass} w-32`}
                min={0}
                step={1}
                disabled={locked}
                value={form.sortOrder}
                onChange={(event) => set('sortOrder', event.target.value)}
              />
              <Toggle
                label="设为首页推荐大类"
                checked={form.featured}
                disabled={locked}
                onChange={(checked) => set('featured', checked)}
              />
            </div>
          )}
        </Field>
      </div>
    </CommandDialog>
  );
}
