import { useState } from 'react';
import { Eye, Globe, Lock, Pencil, X } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { Button, CopyButton, copyText } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import type { MaterialAsset } from './api';
import { formatDuration, formatMaterialTime, formatSize } from './materialRules';

function Row({ name, children }: { name: string; children: React.ReactNode }) {
  return (
    <div className="flex justify-between gap-3 py-1 text-sm">
      <dt className={mutedText}>{name}</dt>
      <dd className="min-w-0 break-all text-right">{children}</dd>
    </div>
  );
}

/** "素材详情检视": the chosen asset's access, technical metadata and history. */
export function MaterialDetails({
  asset,
  canManage,
  switching,
  onClose,
  onPreview,
  onEdit,
  onTogglePublic,
}: {
  asset: MaterialAsset;
  canManage: boolean;
  switching: boolean;
  onClose: () => void;
  onPreview: () => void;
  onEdit: () => void;
  onTogglePublic: () => void;
}) {
  const kinds = useDictionary('MATERIAL_KIND');
  const [copied, setCopied] = useState(false);
  const active = asset.status === 'ACTIVE';
  const copyFingerprint = async () => {
    if (await copyText(asset.sha256, 'SHA-256 哈希指纹')) {
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    }
  };
  return (
    <aside
      aria-label="素材详情检视"
      className="flex w-80 shrink-0 flex-col gap-3 overflow-y-auto rounded-lg border border-slate-200 bg-white p-3 dark:border-slate-700 dark:bg-slate-900"
    >
      <div className="flex items-center justify-between">
        <h2 className="text-sm font-semibold">素材详情与规格</h2>
        <Button variant="ghost" size="icon" aria-label="关闭详情面板" onClick={onClose}>
          <X className="h-4 w-4" aria-hidden />
        </Button>
      </div>
      <div>
        <p className={`text-xs ${mutedText}`}>{label(kinds, asset.kind) || '未知类型'}</p>
        <p className="break-all font-medium">{asset.title}</p>
        <p className={`break-all text-xs ${mutedText}`}>{asset.originalFilename}</p>
      </div>
      <div className="flex gap-2">
        {active ? (
          <Button variant="secondary" size="sm" onClick={onPreview}>
            <Eye className="h-4 w-4" aria-hidden />
            安全预览
          </Button>
        ) : null}
        {canManage ? (
          <Button variant="secondary" size="sm" onClick={onEdit}>
            <Pencil className="h-4 w-4" aria-hidden />
            编辑元数据
          </Button>
        ) : null}
      </div>

      <section
        aria-label="访问方式"
        className="rounded border border-slate-200 p-2 dark:border-slate-700"
      >
        <h3 className="mb-1 text-xs font-semibold">访问方式</h3>
        {asset.isPublic ? (
          <div className="flex flex-col gap-1 text-sm">
            <p className="flex items-center gap-1 font-medium text-emerald-700 dark:text-emerald-300">
              <Globe className="h-4 w-4" aria-hidden />
              公开访问
            </p>
            <p className={`text-xs ${mutedText}`}>任何人无需登录或鉴权即可通过下方稳定地址访问。</p>
            <p className={`text-xs ${mutedText}`}>
              发布时间：{formatMaterialTime(asset.publishedAt)}
            </p>
            {asset.publicUrl ? (
              <div className="flex items-center gap-1">
                <code className="min-w-0 flex-1 truncate text-xs" title={asset.publicUrl}>
                  {asset.publicUrl}
                </code>
                <CopyButton text={asset.publicUrl} label="公开地址" />
              </div>
            ) : null}
          </div>
        ) : (
          <div className="flex flex-col gap-1 text-sm">
            <p className="flex items-center gap-1 font-medium">
              <Lock className="h-4 w-4" aria-hidden />
              私有访问
            </p>
            <p className={`text-xs ${mutedText}`}>
              仅管理员可获取短期签名地址，外部用户无法直接访问。
            </p>
          </div>
        )}
        {canManage ? (
          <Button
            className="mt-2"
            size="sm"
            variant="secondary"
            disabled={switching || (!asset.isPublic && !active)}
            onClick={onTogglePublic}
          >
            {asset.isPublic ? '取消公开' : '设为公开'}
          </Button>
        ) : null}
      </section>

      <section aria-label="技术元数据">
        <h3 className="text-xs font-semibold">技术元数据</h3>
        <dl>
          <Row name="素材编号">
            <span className="inline-flex items-center gap-1">
              {asset.assetNo}
              <CopyButton text={asset.assetNo} label="素材编号" />
            </span>
          </Row>
          <Row name="文件大小">{formatSize(asset.sizeBytes)}</Row>
          <Row name="MIME 类型">{asset.mimeType}</Row>
          <Row name="分辨率 / 尺寸">
            {asset.width && asset.height ? `${asset.width} × ${asset.height} px` : '--'}
          </Row>
          <Row name="时长 / 编码">
            {formatDuration(asset.durationSeconds)}
            {asset.codec ? ` / ${asset.codec}` : ''}
          </Row>
          <Row name="引用计数">{asset.referenceCount} 处</Row>
        </dl>
        <div className="mt-1 flex flex-col gap-1">
          <span className={`text-sm ${mutedText}`}>SHA-256 哈希指纹</span>
          <code className="break-all text-xs">{asset.sha256}</code>
          <Button size="sm" variant="ghost" onClick={() => void copyFingerprint()}>
            {copied ? '已复制' : '复制指纹'}
          </Button>
        </div>
      </section>

      <section aria-label="归档与追溯">
        <h3 className="text-xs font-semibold">归档与追溯</h3>
        <dl>
          <Row name="创建人">{asset.createdBy?.name || '--'}</Row>
          <Row name="创建时间">{formatMaterialTime(asset.createdAt)}</Row>
          <Row name="更新时间">{formatMaterialTime(asset.updatedAt)}</Row>
          <Row name="归档时间">{formatMaterialTime(asset.archivedAt)}</Row>
          <Row name="并发版本号">v{asset.version}</Row>
        </dl>
      </section>

      <section aria-label="素材说明">
        <h3 className="text-xs font-semibold">素材说明</h3>
        <p className="whitespace-pre-wrap break-words text-sm">{asset.description || '--'}</p>
      </section>
    </aside>
  );
}
