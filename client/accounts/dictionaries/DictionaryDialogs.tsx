import { useEffect, useId, useState, type ReactNode } from 'react';
import { CommandDialog, REASON_MAX, ReasonField } from '@/core/command';
import { label, options, useDictionary } from '@/core/dictionaries';
import { Button, DialogFrame, Select, copyText } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { Required } from '../components/ScreenHeader';
import { saveDefinition, saveItem, setItemStatus } from './api';
import {
  AUDIENCES,
  checkExtra,
  definitionProblem,
  extraText,
  itemProblem,
  newItemSortOrder,
  typedColor,
  validColor,
} from './model/dictionaryRules';
import type { DictionaryDefinition, DictionaryItem } from './model/types';
import { useDictionaryCommand } from './useDictionaryCommand';

const AUDIENCE_HINTS: Record<string, string> = {
  PUBLIC: '面向未登录用户的对外接口',
  OWNER: '老板端业务系统调用面',
  SERVICE_PROVIDER: '服务商及打手端调用面',
  ADMIN: 'Admin 后台管理系统内部',
};

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;

function Row({
  label: text,
  hint,
  required,
  children,
}: {
  label: string;
  hint: string;
  required?: boolean;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className="grid grid-cols-[140px_1fr] gap-3">
      <div>
        <label htmlFor={id} className="text-sm font-medium">
          {required ? <Required>{text}</Required> : text}
        </label>
        <p className={`text-xs ${mutedText}`}>{hint}</p>
      </div>
      <div>{children(id)}</div>
    </div>
  );
}

function Problem({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="text-sm text-rose-600">
      {text}
    </p>
  ) : null;
}

function ReasonRow(props: {
  value: string;
  onChange: (v: string) => void;
  hint: string;
  placeholder: string;
}) {
  return (
    <Row label="变更原因" hint={props.hint} required>
      {(id) => (
        <textarea
          id={id}
          className={`min-h-16 w-full p-2 text-sm ${fieldSurface} ${focusRing}`}
          maxLength={REASON_MAX}
          placeholder={props.placeholder}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
        />
      )}
    </Row>
  );
}

export function DefinitionDialog({
  dictionary,
  onClose,
  onSaved,
  onConflict,
}: {
  /** null: a new open dictionary. */
  dictionary: DictionaryDefinition | null;
  onClose: () => void;
  onSaved: (saved: DictionaryDefinition) => void;
  onConflict: () => void;
}) {
  const audienceLabels = useDictionary('DICTIONARY_AUDIENCE');
  const statuses = useDictionary('DICTIONARY_DEFINITION_STATUS');
  const creating = dictionary === null;
  const [code, setCode] = useState('');
  const [name, setName] = useState(dictionary?.name ?? '');
  const [description, setDescription] = useState(dictionary?.description ?? '');
  const [audiences, setAudiences] = useState<string[]>(dictionary?.audiences ?? ['ADMIN']);
  const [status, setStatus] = useState(dictionary?.status ?? 'ENABLED');
  const [sortOrder, setSortOrder] = useState(String(dictionary?.sortOrder ?? 0));
  const [reason, setReason] = useState('');
  const problem = definitionProblem(
    { code, name, description, audiences, sortOrder, reason },
    creating,
  );
  const command = useDictionaryCommand({
    send: saveDefinition,
    successText: creating ? '开放型字典已创建' : '字典定义已成功更新',
    onSuccess: (saved) => {
      onSaved(saved);
      onClose();
    },
    onConflict,
  });
  const submit = () => {
    if (problem) return;
    void command.submit({
      code: creating ? code.trim().toUpperCase() : dictionary.code,
      name: name.trim(),
      description: description.trim() === '' ? null : description.trim(),
      audiences: AUDIENCES.filter((a) => audiences.includes(a)),
      sortOrder: Number(sortOrder.trim()),
      reason: reason.trim(),
      ...(creating ? {} : { update: { status, expectedVersion: dictionary.version } }),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title={creating ? '新建开放型字典' : `编辑字典定义 · ${dictionary.name}`}
      description={
        creating
          ? '新建字典默认启用，字典编码创建后不可修改，并自动赋予 ADMIN 管理端调用面。'
          : `正在修改 ${dictionary.code}；停用字典将使关联业务端无法选择该字典项，但历史值继续有效。`
      }
      running={command.running}
      confirm={{ label: '保存字典定义', onConfirm: submit, disabled: problem !== null }}
    >
      <div className="flex flex-col gap-3">
        {creating ? (
          <Row label="字典编码" hint="以大写字母开头，支持数字与下划线，创建后不可修改。" required>
            {(id) => (
              <input
                id={id}
                className={inputClass}
                maxLength={64}
                placeholder="例如 ORDER_STATUS"
                value={code}
                onChange={(event) => setCode(event.target.value.toUpperCase())}
              />
            )}
          </Row>
        ) : null}
        <Row label="字典名称" hint="业务展示名称，用于在后台或选择器中直观识别。" required>
          {(id) => (
            <input
              id={id}
              className={inputClass}
              placeholder="例如 订单状态字典"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
          )}
        </Row>
        <Row label="字典说明" hint="说明字段来源、使用范围和生命周期边界（最多 1000 字）。">
          {(id) => (
            <textarea
              id={id}
              className={`min-h-16 w-full p-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="说明该字典对应的业务场景和维护责任人"
              value={description}
              onChange={(event) => setDescription(event.target.value)}
            />
          )}
        </Row>
        <Row label="可见调用面" hint="选择对哪些系统端口暴露该字典，至少保留一项。" required>
          {() => (
            <div className="grid grid-cols-2 gap-2">
              {AUDIENCES.map((audience) => (
                <label key={audience} className="flex items-start gap-2 text-sm">
                  <input
                    type="checkbox"
                    className="mt-1"
                    checked={audiences.includes(audience)}
                    onChange={(event) =>
                      setAudiences((current) =>
                        event.target.checked
                          ? [...current, audience]
                          : current.filter((a) => a !== audience),
                      )
                    }
                  />
                  <span>
                    {label(audienceLabels, audience)}
                    <span className={`block text-xs ${mutedText}`}>{AUDIENCE_HINTS[audience]}</span>
                  </span>
                </label>
              ))}
            </div>
          )}
        </Row>
        {!creating ? (
          <Row label="字典状态" hint="停用后该字典全部项对新业务不可选，但历史数据仍可正常解析。">
            {() => (
              <Select
                aria-label="字典状态"
                options={options(statuses, ['ENABLED', 'DISABLED'])}
                value={status}
                onChange={(value) => setStatus(value ?? 'ENABLED')}
              />
            )}
          </Row>
        ) : null}
        <Row label="排序值" hint="数值越小排序越靠前，非负整数。">
          {(id) => (
            <input
              id={id}
              className={inputClass}
              inputMode="numeric"
              value={sortOrder}
              onChange={(event) => setSortOrder(event.target.value)}
            />
          )}
        </Row>
        <ReasonRow
          value={reason}
          onChange={setReason}
          hint="写入审计流水，至少输入 5 个字。"
          placeholder="请详述本次字典变更的业务背景或原因"
        />
        <Problem text={problem} />
      </div>
    </CommandDialog>
  );
}

export function ItemDialog({
  dictionary,
  item,
  onClose,
  onConflict,
}: {
  dictionary: DictionaryDefinition;
  /** null: a new item. */
  item: DictionaryItem | null;
  onClose: () => void;
  onConflict: () => void;
}) {
  const creating = item === null;
  const [value, setValue] = useState('');
  const [itemLabel, setItemLabel] = useState(item?.label ?? '');
  const [description, setDescription] = useState(item?.description ?? '');
  const [color, setColor] = useState(item?.color?.toUpperCase() ?? '');
  const [sortOrder, setSortOrder] = useState(
    String(item ? item.sortOrder : newItemSortOrder(dictionary.items)),
  );
  const [extra, setExtra] = useState(extraText(item?.extra ?? {}));
  const [reason, setReason] = useState('');
  const form = { value, label: itemLabel, description, color, sortOrder, extra, reason };
  const problem = itemProblem(form, creating);
  const command = useDictionaryCommand({
    send: saveItem,
    successText: creating ? '字典项已创建并进入草稿状态' : '字典项信息已更新',
    onSuccess: onClose,
    onConflict,
  });
  const submit = () => {
    const parsed = checkExtra(extra);
    if (problem || 'problem' in parsed) return;
    void command.submit({
      code: dictionary.code,
      value: creating ? value.trim() : item.value,
      label: itemLabel.trim(),
      description: description.trim() === '' ? null : description.trim(),
      color: color.trim() === '' ? null : color.trim(),
      extra: parsed.value,
      sortOrder: Number(sortOrder.trim()),
      reason: reason.trim(),
      expectedVersion: creating ? dictionary.version : item.version,
      creating,
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title={creating ? '新增字典项' : `编辑字典项 · ${item.label}`}
      description={
        creating
          ? '新建的字典项将初始置为「草稿 (DRAFT)」状态，确认无误后可在列表中手动启用。'
          : `字典项英文值 ${item.value} 创建后不可修改。提交时使用当前项版本 v${item.version} 乐观锁。`
      }
      running={command.running}
      confirm={{ label: '保存字典项', onConfirm: submit, disabled: problem !== null }}
    >
      <div className="flex flex-col gap-3">
        {creating ? (
          <Row label="字典值" hint="英文标识，以大写字母开头，创建后不可修改。" required>
            {(id) => (
              <input
                id={id}
                className={inputClass}
                placeholder="例如 PENDING_PAYMENT"
                value={value}
                onChange={(event) => setValue(event.target.value)}
              />
            )}
          </Row>
        ) : null}
        <Row label="中文名称" hint="业务端展示文本，1-80 字且必须包含中文字符。" required>
          {(id) => (
            <input
              id={id}
              className={inputClass}
              placeholder="例如 待付款"
              value={itemLabel}
              onChange={(event) => setItemLabel(event.target.value)}
            />
          )}
        </Row>
        <Row label="说明" hint="解释该值的业务含义、适用状态及流转条件。">
          {(id) => (
            <textarea
              id={id}
              className={`min-h-16 w-full p-2 text-sm ${fieldSurface} ${focusRing}`}
              placeholder="描述该选项的具体业务定义"
              value={description}
              onChange={(event) => setDescription(event.target.value)}
            />
          )}
        </Row>
        <Row label="展示颜色" hint="可选，格式为 #RRGGBB，提供前台视觉强调提示。">
          {(id) => (
            <div className="flex items-center gap-2">
              <input
                id={id}
                className={inputClass}
                maxLength={7}
                placeholder="#3B82F6"
                value={color}
                onChange={(event) => setColor(typedColor(event.target.value))}
              />
              {color === '' ? (
                <span className={`text-xs ${mutedText}`}>未指定</span>
              ) : validColor(color) ? (
                <span
                  className="h-5 w-5 shrink-0 rounded border border-slate-300"
                  style={{ backgroundColor: color }}
                  aria-hidden
                />
              ) : (
                <span className="whitespace-nowrap text-xs text-rose-600">无效色值</span>
              )}
            </div>
          )}
        </Row>
        <Row label="排序值" hint="非负整数，数值越小越靠前。">
          {(id) => (
            <input
              id={id}
              className={inputClass}
              inputMode="numeric"
              value={sortOrder}
              onChange={(event) => setSortOrder(event.target.value)}
            />
          )}
        </Row>
        <Row label="扩展数据 (JSON)" hint="可选 JSON 对象，最大 4096 字节，禁止包含可执行脚本。">
          {(id) => (
            <textarea
              id={id}
              className={`min-h-24 w-full p-2 font-mono text-xs ${fieldSurface} ${focusRing}`}
              value={extra}
              onChange={(event) => setExtra(event.target.value)}
            />
          )}
        </Row>
        <ReasonRow
          value={reason}
          onChange={setReason}
          hint="写入审计日志，不少于 5 个字。"
          placeholder="请填写本次新增或修改的原因"
        />
        <Problem text={problem} />
      </div>
    </CommandDialog>
  );
}

export function ItemStatusDialog({
  dictionary,
  item,
  onClose,
  onConflict,
}: {
  dictionary: DictionaryDefinition;
  item: DictionaryItem;
  onClose: () => void;
  onConflict: () => void;
}) {
  const enabling = item.status !== 'ENABLED';
  const [reason, setReason] = useState('');
  const length = [...reason.trim()].length;
  const command = useDictionaryCommand({
    send: setItemStatus,
    successText: '字典项状态已更新',
    onSuccess: onClose,
    onConflict,
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={enabling ? '启用字典项' : '停用字典项'}
      description={
        enabling
          ? `启用后，“${item.label} (${item.value})” 可在业务前台供用户选择。`
          : `停用后，“${item.label} (${item.value})” 将不再供新业务选择，但已关联的历史订单或数据仍保留解析。`
      }
      running={command.running}
      confirm={{
        label: enabling ? '确认启用' : '确认停用',
        destructive: !enabling,
        disabled: length < 5,
        onConfirm: () =>
          void command.submit({
            code: dictionary.code,
            value: item.value,
            status: enabling ? 'ENABLED' : 'DISABLED',
            expectedVersion: item.version,
            reason: reason.trim(),
          }),
      }}
    >
      <ReasonField
        label="状态变更原因"
        value={reason}
        onChange={setReason}
        placeholder="请填写变更原因（至少 5 个字），将写入审计记录"
        problemText={length > 0 && length < 5 ? '变更原因至少需要 5 个字' : null}
      />
    </CommandDialog>
  );
}

export function ExtraDialog({ item, onClose }: { item: DictionaryItem; onClose: () => void }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 2000);
    return () => window.clearTimeout(timer);
  }, [copied]);
  const empty = Object.keys(item.extra).length === 0;
  const text = extraText(item.extra);
  return (
    <DialogFrame
      open
      onClose={onClose}
      title="字典项扩展数据"
      description={`${item.label} (${item.value}) 的附加配置信息`}
      footer={
        <>
          <Button
            onClick={() =>
              void copyText(text, '扩展数据', {
                success: '扩展数据 JSON 已复制到剪贴板',
                failure: '无法访问系统剪贴板，请手动复制扩展数据',
              }).then((done) => setCopied(done))
            }
          >
            {copied ? '已复制' : '复制 JSON'}
          </Button>
          <Button variant="primary" onClick={onClose}>
            关闭
          </Button>
        </>
      }
    >
      {empty ? (
        <p className={`text-sm ${mutedText}`}>该字典项未配置扩展数据 (Empty Object)</p>
      ) : (
        <pre className="max-h-80 overflow-auto rounded bg-slate-50 p-2 text-xs dark:bg-slate-800">
          {text}
        </pre>
      )}
    </DialogFrame>
  );
}
