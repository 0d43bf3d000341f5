// The progress evidence step: which files may be uploaded together.

export const EVIDENCE_ACCEPT = [
  'image/jpeg',
  'image/png',
  'image/webp',
  'video/mp4',
  'video/quicktime',
];

export interface ChosenFile {
  name: string;
  size: number;
  lastModified: number;
  type: string;
}

/** A file's identity: name, size and modification time. */
export const fileIdentity = (file: ChosenFile) =>
  `${file.name}\u0000${file.size}\u0000${file.lastModified}`;

const isImage = (file: ChosenFile) => file.type.startsWith('image/');
const isVideo = (file: ChosenFile) => file.type.startsWith('video/');

/** The first failing rule of the chosen files, or null. */
export function evidenceProblem(files: readonly ChosenFile[], canReport: boolean): string | null {
  if (!canReport) return '当前账号没有代报订单进度权限';
  if (files.length < 2 || files.length > 9) return '请选择 2～9 个进度凭证';
  if (new Set(files.map(fileIdentity)).size !== files.length) return '不能重复选择同一个进度凭证';
  if (files.some((file) => !isImage(file) && !isVideo(file))) return '进度凭证只支持图片或视频';
  if (!files.some(isImage)) return '进度凭证至少需要一张图片';
  if (!files.some(isVideo)) return '进度凭证至少需要一段视频';
  return null;
}

/** "<x.xx> MB". */
export function megabytes(bytes: number | string | null | undefined): string {
  const value = Number(bytes ?? 0);
  return `${(Number.isFinite(value) ? value / 1048576 : 0).toFixed(2)} MB`;
}

/** Cancel-invitation step: the first failing rule, or null. */
export function cancelProblem(input: {
  canAct: boolean;
  detail: 'loading' | 'failed' | 'ready';
  invitationOpen: boolean;
  allowed: boolean;
  reason: string;
}): string | null {
  if (!input.canAct) return '当前账号没有读取订单或取消邀请权限';
  if (input.detail === 'loading') return '正在读取待确认邀请';
  if (input.detail === 'failed') return '待确认邀请读取失败';
  if (!input.invitationOpen) return '当前订单没有待确认的改派或协作邀请';
  if (!input.allowed) return '服务端已不允许取消当前邀请';
  if ([...input.reason.trim()].length < 5) return '取消原因至少填写 5 个字';
  return null;
}
