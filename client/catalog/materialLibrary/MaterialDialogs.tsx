import { useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Loader2, UploadCloud } from 'lucide-react';
import { isApiError, newIdempotencyKey } from '@/core/api';
import { CommandDialog, useCommand } from '@/core/command';
import { has, usePermissions } from '@/core/session';
import { Button, DialogFrame, message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import { Field, inputClass, textAreaClass, Toggle } from '../components/controls';
import {
  completeUpload,
  deleteFolder,
  materialKeys,
  readUpload,
  saveFolder,
  sendToStorage,
  startUpload,
  updateAsset,
  type MaterialAsset,
} from './api';
import {
  ALLOWED_MIME_TYPES,
  formatSize,
  isAllowedMime,
  materialMimeType,
  mimeNotAllowed,
  parseTags,
  runUpload,
  type FlatFolder,
} from './materialRules';

export const NO_MANAGE_TEXT = '当前账号没有素材管理权限';

interface AssetForm {
  title: string;
  description: string;
  folderId: string; // "ROOT" for uncategorised
  isPublic: boolean;
  tags: string;
}

function AssetFormFields({
  form,
  onChange,
  folders,
  disabled,
}: {
  form: AssetForm;
  onChange: (form: AssetForm) => void;
  folders: readonly FlatFolder[];
  disabled: boolean;
}) {
  const set = <K extends keyof AssetForm>(key: K, value: AssetForm[K]) =>
    onChange({ ...form, [key]: value });
  return (
    <div className="flex flex-col gap-3">
      <Field label="素材标题" required>
        {(id) => (
          <input
            id={id}
            className={inputClass}
            maxLength={120}
            placeholder="清晰可辨识的素材命名"
            value={form.title}
            disabled={disabled}
            onChange={(event) => set('title', event.target.value)}
          />
        )}
      </Field>
      <div className="flex flex-col gap-1">
        <Toggle
          label="公开访问"
          checked={form.isPublic}
          disabled={disabled}
          onChange={(checked) => set('isPublic', checked)}
        />
        <p className={`text-xs ${mutedText}`}>
          开启后生成稳定公开地址，任何人无需登录或鉴权即可访问；请勿公开内部或隐私素材。
        </p>
      </div>
      <Field label="素材说明">
        {(id) => (
          <textarea
            id={id}
            className={textAreaClass}
            maxLength={2000}
            placeholder="说明用途、使用规范、设计出处或适用场景等"
            value={form.description}
            disabled={disabled}
            onChange={(event) => set('description', event.target.value)}
          />
        )}
      </Field>
      <Field label="所属目录">
        {(id) => (
          <select
            id={id}
            className={inputClass}
            value={form.folderId}
            disabled={disabled}
            onChange={(event) => set('folderId', event.target.value)}
          >
            <option value="ROOT">未分类 (根目录)</option>
            {folders.map((folder) => (
              <option key={folder.documentId} value={folder.documentId}>
                {folder.path}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="标签 (逗号分隔)">
        {(id) => (
          <input
            id={id}
            className={inputClass}
            placeholder="例如: 轮播图, 英雄, 促销"
            value={form.tags}
            disabled={disabled}
            onChange={(event) => set('tags', event.target.value)}
          />
        )}
      </Field>
    </div>
  );
}

const failureText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

type UploadPhase = 'idle' | 'sending' | 'validating' | 'publishing';

export function UploadDialog({
  folders,
  folderId,
  onClose,
  onUploaded,
}: {
  folders: readonly FlatFolder[];
  /** The folder chosen in the side bar; "ROOT" for uncategorised or everything. */
  folderId: string;
  onClose: () => void;
  onUploaded: (asset: MaterialAsset) => void;
}) {
  const permissions = usePermissions();
  const queryClient = useQueryClient();
  const [file, setFile] = useState<File | null>(null);
  const [form, setForm] = useState<AssetForm>({
    title: '',
    description: '',
    folderId,
    isPublic: false,
    tags: '',
  });
  const [phase, setPhase] = useState<UploadPhase>('idle');
  const [percent, setPercent] = useState(0);
  const busy = phase !== 'idle';
  const input = useRef<HTMLInputElement>(null);
  const mime = file ? materialMimeType(file) : '';

  const choose = (chosen: File | null) => {
    setFile(chosen);
    if (chosen && !form.title.trim()) setForm({ ...form, title: chosen.name });
  };

  const upload = async () => {
    if (!has(permissions, 'material-library.manage')) return message.error(NO_MANAGE_TEXT);
    if (!file) return message.error('请选择要上传的素材文件');
    if (!form.title.trim()) return message.error('请填写素材标题');
    if (!isAllowedMime(mime)) return message.error(mimeNotAllowed().message);
    setPhase('sending');
    setPercent(0);
    try {
      const description = form.description.trim();
      const outcome = await runUpload<MaterialAsset>({
        start: () =>
          startUpload(
            {
              originalFilename: file.name,
              declaredMimeType: mime,
              sizeBytes: String(file.size),
              title: form.title.trim() || file.name,
              ...(description ? { description } : {}),
              folderId: form.folderId === 'ROOT' ? null : form.folderId,
              tags: parseTags(form.tags),
            },
            newIdempotencyKey(),
          ),
        send: (session) =>
          sendToStorage(session, file, (sent, total) =>
            setPercent(total > 0 ? Math.min(100, Math.round((sent / total) * 100)) : 0),
          ),
        complete: (uploadId) => completeUpload(uploadId, newIdempotencyKey()),
        status: readUpload,
        ...(form.isPublic
          ? {
              makePublic: (asset: MaterialAsset) =>
                updateAsset(
                  { id: asset.documentId, expectedVersion: asset.version, isPublic: true },
                  newIdempotencyKey(),
                ),
            }
          : {}),
        onPhase: (next) => {
          if (next === 'validating') setPercent(100);
          setPhase(next);
        },
      });
      if (outcome.publicFailed) {
        message.warning('素材已上传，但公开访问设置失败；当前仍为私有，可在详情或编辑中重试');
      } else {
        message.success(
          outcome.asset.isPublic ? '素材已上传并公开' : '素材已直传并完成后台格式与内容校验',
        );
      }
      void queryClient.invalidateQueries({ queryKey: materialKeys.all });
      onUploaded(outcome.asset);
      onClose();
    } catch (error) {
      if (!(isApiError(error) && error.status === 401)) {
        message.error(failureText(error, '素材上传失败'));
      }
      setPhase('idle');
    }
  };

  return (
    <DialogFrame
      open
      onClose={onClose}
      locked={busy}
      size="lg"
      title="上传新素材"
      description="客户端直传对象存储，随后后台异步校验；可选择校验完成后公开访问。"
      footer={
        <>
          <Button variant="secondary" disabled={busy} onClick={onClose}>
            取消
          </Button>
          <Button disabled={busy} aria-busy={busy || undefined} onClick={() => void upload()}>
            {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden /> : null}
            {form.isPublic ? '上传、校验并公开' : '上传并校验'}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <button
          type="button"
          disabled={busy}
          onClick={() => input.current?.click()}
          className="flex flex-col items-center gap-1 rounded-lg border-2 border-dashed border-slate-300 p-5 text-center hover:border-[var(--krov-accent,#059669)] dark:border-slate-600"
        >
          <UploadCloud className="h-6 w-6 text-slate-400" aria-hidden />
          <span className="text-sm font-medium">{file ? file.name : '点击选择素材文件'}</span>
          <span className={`text-xs ${mutedText}`}>
            {file
              ? `大小: ${formatSize(file.size)} · 类型: ${mime || '未知'}`
              : '支持 JPG / PNG / WebP / MP4 / MOV / MP3 / WAV / PDF / TXT 等格式'}
          </span>
        </button>
        <input
          ref={input}
          type="file"
          aria-label="素材文件"
          className="sr-only"
          tabIndex={-1}
          accept={[...ALLOWED_MIME_TYPES, '.mov', '.m4a'].join(',')}
          onChange={(event) => choose(event.target.files?.[0] ?? null)}
        />
        {busy ? (
          <div
            role="status"
            className="flex flex-col gap-1 rounded bg-slate-50 p-3 dark:bg-slate-800"
          >
            <div className="flex items-center justify-between text-sm font-medium">
              <span>正在直传并校验格式、文件头与媒体内容...</span>
              <span aria-label="上传进度">{percent}%</span>
            </div>
            <div className="h-1.5 overflow-hidden rounded bg-slate-200 dark:bg-slate-700">
              <div
                className="h-full bg-[var(--krov-accent,#059669)] transition-[width]"
                style={{ width: `${percent}%` }}
              />
            </div>
            <p className={`text-xs ${mutedText}`}>请勿关闭窗口，系统正在确认隔离区文件完整性。</p>
          </div>
        ) : null}
        <AssetFormFields form={form} onChange={setForm} folders={folders} disabled={busy} />
      </div>
    </DialogFrame>
  );
}

export function EditAssetDialog({
  asset,
  folders,
  onClose,
}: {
  asset: MaterialAsset;
  folders: readonly FlatFolder[];
  onClose: () => void;
}) {
  const permissions = usePermissions();
  const [form, setForm] = useState<AssetForm>({
    title: asset.title,
    description: asset.description ?? '',
    folderId: asset.folder?.documentId ?? 'ROOT',
    isPublic: asset.isPublic,
    tags: asset.tags.map((tag) => tag.name).join('，'),
  });
  const command = useCommand({
    send: updateAsset,
    invalidates: [materialKeys.all],
    conflict: { reread: [materialKeys.assets] },
    failureText: '素材元数据保存失败',
    successText: '素材元数据已更新',
    onSuccess: onClose,
  });
  const save = () => {
    if (!has(permissions, 'material-library.manage')) return message.error(NO_MANAGE_TEXT);
    if (!form.title.trim()) return message.error('请填写素材标题');
    const description = form.description.trim();
    void command.submit({
      id: asset.documentId,
      description: description || null,
      expectedVersion: asset.version,
      folderId: form.folderId === 'ROOT' ? null : form.folderId,
      isPublic: form.isPublic,
      tags: parseTags(form.tags),
      title: form.title.trim(),
    });
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="编辑素材信息"
      size="lg"
      running={command.running}
      confirm={{ label: '保存修改', onConfirm: save }}
    >
      <AssetFormFields
        form={form}
        onChange={setForm}
        folders={folders}
        disabled={command.running}
      />
    </CommandDialog>
  );
}

export type FolderDialogMode =
  | { kind: 'create'; parentId: string | null }
  | { kind: 'edit'; folder: FlatFolder }
  | { kind: 'delete'; folder: FlatFolder };

export function FolderDialog({
  mode,
  folders,
  onClose,
  onDone,
}: {
  mode: FolderDialogMode;
  folders: readonly FlatFolder[];
  onClose: () => void;
  onDone: () => void;
}) {
  const permissions = usePermissions();
  const editing = mode.kind === 'create' ? null : mode.folder;
  const [name, setName] = useState(editing?.name ?? '');
  const [parentId, setParentId] = useState<string>(
    (mode.kind === 'create' ? mode.parentId : editing?.parentId) ?? 'ROOT',
  );
  const [sortOrder, setSortOrder] = useState(String(editing?.sortOrder ?? 0));
  const finish = () => {
    onDone();
    onClose();
  };
  const save = useCommand({
    send: saveFolder,
    invalidates: [materialKeys.all],
    conflict: { reread: [materialKeys.folders] },
    failureText: '文件夹操作失败',
    successText: '文件夹已保存',
    onSuccess: finish,
  });
  const remove = useCommand({
    send: deleteFolder,
    invalidates: [materialKeys.all],
    conflict: { reread: [materialKeys.folders] },
    failureText: '文件夹操作失败',
    successText: '空文件夹已删除',
    onSuccess: finish,
  });
  const running = save.running || remove.running;
  const confirm = () => {
    if (!has(permissions, 'material-library.manage')) return message.error(NO_MANAGE_TEXT);
    if (mode.kind === 'delete') return void remove.submit({ id: mode.folder.documentId });
    if (!name.trim()) return message.error('请填写文件夹名称');
    if (!/^-?\d+$/.test(sortOrder.trim())) return message.error('排序值必须是有效整数');
    void save.submit({
      ...(editing ? { id: editing.documentId, expectedVersion: editing.version } : {}),
      name: name.trim(),
      parentId: parentId === 'ROOT' ? null : parentId,
      sortOrder: Number(sortOrder.trim()),
    });
  };
  const title =
    mode.kind === 'create' ? '新建子文件夹' : mode.kind === 'edit' ? '编辑文件夹' : '删除空文件夹';
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={title}
      description={
        mode.kind === 'delete'
          ? `确认删除空文件夹“${mode.folder.name}”吗？若含有子目录或素材将无法删除。`
          : '共享目录支持层级嵌套，同级名称不能重复。'
      }
      running={running}
      confirm={{ label: '确认', onConfirm: confirm, destructive: mode.kind === 'delete' }}
    >
      {mode.kind === 'delete' ? null : (
        <div className="flex flex-col gap-3">
          <Field label="目录名称" required>
            {(id) => (
              <input
                id={id}
                className={inputClass}
                maxLength={80}
                placeholder="例如：主视觉素材 / 道具图标"
                value={name}
                disabled={running}
                onChange={(event) => setName(event.target.value)}
              />
            )}
          </Field>
          <Field label="上级目录">
            {(id) => (
              <select
                id={id}
                className={inputClass}
                value={parentId}
                disabled={running}
                onChange={(event) => setParentId(event.target.value)}
              >
                <option value="ROOT">根目录 (作为顶级目录)</option>
                {folders
                  .filter((folder) => folder.documentId !== editing?.documentId)
                  .map((folder) => (
                    <option key={folder.documentId} value={folder.documentId}>
                      {folder.path}
                    </option>
                  ))}
              </select>
            )}
          </Field>
          <Field label="排序权重">
            {(id) => (
              <input
                id={id}
                className={inputClass}
                inputMode="numeric"
                value={sortOrder}
                disabled={running}
                onChange={(event) => setSortOrder(event.target.value)}
              />
            )}
          </Field>
        </div>
      )}
    </CommandDialog>
  );
}
