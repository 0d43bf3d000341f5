import { useState } from 'react';
import { newIdempotencyKey } from '@/core/api';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { DateTimePicker } from '@/core/datepicker';
import { label, useDictionary } from '@/core/dictionaries';
import { localToIso } from '@/core/list';
import { formatDateTime, serverNow } from '@/core/time';
import { Button, message } from '@/core/ui';
import { mutedText } from '@/core/ui/tokens';
import {
  announcementKeys,
  changeAnnouncement,
  markAllNotificationsRead,
  notificationKeys,
  saveAnnouncement,
  type Announcement,
} from './api';
import { announcementProblem, parsePayload, payloadText } from './announcementRules';

const fieldClass =
  'rounded border border-slate-300 bg-white px-2 py-1 text-sm dark:border-slate-600 dark:bg-slate-900';
const CONFLICT = 'ORDER_VERSION_CONFLICT';

export function MarkAllReadDialog({ unread, onClose }: { unread: number; onClose: () => void }) {
  // The cut-off is the server's time when the dialog opened.
  const [cutOff] = useState(() => new Date(serverNow()));
  const command = useCommand({
    send: (_input: { before: string }) => markAllNotificationsRead(cutOff),
    invalidates: [notificationKeys.all],
    failureText: '全部标记已读失败',
    successText: (count) => `已新增标记 ${count} 条通知为已读`,
    onSuccess: onClose,
  });
  return (
    <CommandDialog
      open
      onClose={onClose}
      title="全部标记为已读"
      running={command.running}
      confirm={{
        label: '确认全部已读',
        onConfirm: () => void command.submit({ before: cutOff.toISOString() }),
      }}
    >
      <p className="text-sm">当前共有 {unread} 条未读通知</p>
      <p className={`mt-1 text-sm ${mutedText}`}>
        将标记 {formatDateTime(cutOff.toISOString())}{' '}
        之前的个人通知和当前仍有效的公告为已读。之后到达的新通知不受影响。
      </p>
    </CommandDialog>
  );
}

function toLocalInput(iso: string | null): string {
  if (!iso) return '';
  const d = new Date(iso);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function AnnouncementEditor({
  announcement,
  onClose,
}: {
  announcement: Announcement | null;
  onClose: () => void;
}) {
  const audiences = useDictionary('ANNOUNCEMENT_AUDIENCE');
  const priorities = useDictionary('NOTIFICATION_PRIORITY');
  const readOnly = announcement !== null && announcement.status !== 'DRAFT';
  // A new draft's submissions are told apart by an id drawn at each opening.
  const [session] = useState(() => newIdempotencyKey());
  const [audience, setAudience] = useState(announcement?.audience ?? 'ALL');
  const [priority, setPriority] = useState(announcement?.priority ?? 'NORMAL');
  const [title, setTitle] = useState(announcement?.title ?? '');
  const [summary, setSummary] = useState(announcement?.summary ?? '');
  const [expiry, setExpiry] = useState(toLocalInput(announcement?.expiresAt ?? null));
  const initialPayload = payloadText(announcement?.payload ?? {});
  const [payload, setPayload] = useState(initialPayload);
  const [payloadOpen, setPayloadOpen] = useState(initialPayload !== '');
  const expiresIso = expiry ? localToIso(expiry) : null;
  const problem = announcementProblem(
    {
      title,
      summary,
      payloadText: payload,
      expiresAt: expiresIso ? Date.parse(expiresIso) : null,
    },
    serverNow(),
  );
  const command = useCommand({
    send: saveAnnouncement,
    invalidates: [announcementKeys.all, notificationKeys.all],
    conflict: {
      codes: [CONFLICT],
      reread: [announcementKeys.all],
      text: '公告版本已变化，列表已刷新，请重新打开编辑',
      tone: 'warning',
      onConflict: onClose,
    },
    // The key follows the text sent plus the draft's session id or the announcement's id.
    fingerprint: (input) => ({ ...input, target: announcement?.documentId ?? session }),
    failureText: '公告保存失败',
    successText: announcement ? '公告草稿已更新' : '公告草稿已创建',
    onSuccess: onClose,
  });
  const save = () => {
    if (problem) return message.error(problem);
    const parsed = parsePayload(payload);
    if (!parsed.ok) return;
    const body = {
      audience,
      title: title.trim(),
      summary: summary.trim(),
      payload: parsed.payload,
      priority,
      expiresAt: expiresIso,
    };
    const input = announcement
      ? { documentId: announcement.documentId, expectedVersion: announcement.version, body }
      : { body };
    void command.submit(input);
  };
  const format = () => {
    const parsed = parsePayload(payload);
    if (!parsed.ok && parsed.problem === '扩展数据不是有效 JSON') {
      return message.error('JSON 格式不正确，无法美化');
    }
    try {
      setPayload(JSON.stringify(JSON.parse(payload.trim() || '{}'), null, 2));
      message.success('JSON 格式已美化');
    } catch {
      message.error('JSON 格式不正确，无法美化');
    }
  };
  const heading = readOnly ? '公告详情' : announcement ? '编辑公告草稿' : '创建公告草稿';
  return (
    <CommandDialog
      open
      onClose={onClose}
      size="lg"
      title={heading}
      description={
        announcement
          ? `${announcement.announcementNo} · v${announcement.version}`
          : '配置公告受众、优先级与内容，保存后可随时在草稿列表中确认发布。'
      }
      running={command.running}
      cancelLabel={readOnly ? '关闭' : '取消'}
      {...(readOnly
        ? {}
        : { confirm: { label: '保存草稿', onConfirm: save, disabled: problem !== null } })}
    >
      <div className="grid gap-4 md:grid-cols-[1fr_16rem]">
        <fieldset disabled={readOnly || command.running} className="flex flex-col gap-3">
          <legend className="text-xs font-semibold">投放设置</legend>
          <div className="flex gap-3">
            <label className="flex flex-1 flex-col gap-1 text-xs">
              目标受众
              <select
                className={fieldClass}
                value={audience}
                onChange={(e) => setAudience(e.target.value)}
              >
                {['ALL', 'OWNER', 'SERVICE_PROVIDER', 'ADMIN'].map((a) => (
                  <option key={a} value={a}>
                    {label(audiences, a)}
                  </option>
                ))}
              </select>
            </label>
            <label className="flex flex-1 flex-col gap-1 text-xs">
              展示优先级
              <select
                className={fieldClass}
                value={priority}
                onChange={(e) => setPriority(e.target.value)}
              >
                {['LOW', 'NORMAL', 'HIGH'].map((p) => (
                  <option key={p} value={p}>
                    {label(priorities, p)}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <p className="text-xs font-semibold">公告内容</p>
          <label className="flex flex-col gap-1 text-xs">
            <span className="flex justify-between">
              公告标题<span className={mutedText}>{[...title].length}/120</span>
            </span>
            <input
              className={fieldClass}
              maxLength={120}
              placeholder="输入简明清晰的公告标题，例如：系统维护与功能升级通知"
              value={title}
              onChange={(e) => setTitle(e.target.value)}
            />
          </label>
          <label className="flex flex-col gap-1 text-xs">
            <span className="flex justify-between">
              公告摘要 / 正文<span className={mutedText}>{[...summary].length}/500</span>
            </span>
            <textarea
              className={`${fieldClass} min-h-24`}
              maxLength={500}
              placeholder="请详细描述公告的具体事由、影响范围及处理指引…"
              value={summary}
              onChange={(e) => setSummary(e.target.value)}
            />
          </label>
          <p className="text-xs font-semibold">展示时效与高级扩展</p>
          <div className="flex flex-col gap-1 text-xs">
            <span>自动停止展示时间（可选）</span>
            <div className="flex items-center gap-2">
              <DateTimePicker value={expiry} onChange={setExpiry} disabled={readOnly} />
              {!readOnly ? (
                <Button size="sm" variant="ghost" onClick={() => setExpiry('')}>
                  清除时效限制
                </Button>
              ) : null}
            </div>
            <span className={mutedText}>未设置时将长期展示，直至管理员手动取消公告。</span>
          </div>
          <details open={payloadOpen} onToggle={(e) => setPayloadOpen(e.currentTarget.open)}>
            <summary className="cursor-pointer text-xs">
              高级配置：扩展展示数据（JSON 对象，可选）
            </summary>
            <p className={`text-xs ${mutedText}`}>用于端侧展示参数或动作引用（上限 8 KB）</p>
            <textarea
              aria-label="扩展展示数据"
              className={`${fieldClass} mt-1 min-h-28 w-full font-mono`}
              value={payload}
              onChange={(e) => setPayload(e.target.value)}
            />
            {!readOnly ? (
              <Button size="sm" variant="ghost" onClick={format}>
                格式化 JSON
              </Button>
            ) : null}
          </details>
          {!readOnly && problem ? (
            <p role="alert" className="text-xs text-red-600">
              {problem}
            </p>
          ) : null}
        </fieldset>
        <aside
          aria-label="端侧展示预览"
          className="flex flex-col gap-2 rounded bg-slate-50 p-3 text-sm dark:bg-slate-800"
        >
          <p className="text-xs font-semibold">端侧展示预览</p>
          <p className={`text-xs ${mutedText}`}>模拟受众收件箱卡片</p>
          <div className="rounded border border-slate-200 bg-white p-2 dark:border-slate-700 dark:bg-slate-900">
            <p className="flex gap-1 text-xs">
              <span>{label(priorities, priority)}</span>
              <span>{label(audiences, audience)}</span>
              <span className={`ml-auto ${mutedText}`}>刚刚</span>
            </p>
            <p className="break-words font-medium">{title.trim() || '（尚未输入公告标题）'}</p>
            <p className="whitespace-pre-wrap break-words text-xs">
              {summary.trim() || '（尚未输入公告正文内容…）'}
            </p>
            <p className={`mt-1 flex justify-between text-xs ${mutedText}`}>
              <span>官方公告</span>
              <span>{expiresIso ? `截止至 ${formatDateTime(expiresIso)}` : '长期有效'}</span>
            </p>
          </div>
          <p className={`text-xs ${mutedText}`}>
            发布后将向所选受众广播，并在客户端通知中心置顶显示。
          </p>
        </aside>
      </div>
    </CommandDialog>
  );
}

export function AnnouncementActionDialog({
  action,
  announcement,
  onClose,
}: {
  action: 'publish' | 'cancel';
  announcement: Announcement;
  onClose: () => void;
}) {
  const audiences = useDictionary('ANNOUNCEMENT_AUDIENCE');
  const [reason, setReason] = useState('');
  const command = useCommand({
    send: changeAnnouncement,
    invalidates: [announcementKeys.all, notificationKeys.all],
    conflict: {
      codes: [CONFLICT],
      reread: [announcementKeys.all],
      text: '公告版本已变化，列表已刷新，请重新确认',
      tone: 'warning',
      onConflict: onClose,
    },
    failureText: '公告操作失败',
    successText: action === 'publish' ? '公告已发布' : '公告已取消并从收件箱隐藏',
    onSuccess: onClose,
  });
  const trimmed = [...reason.trim()].length;
  const reasonOk = action === 'publish' || (trimmed >= 5 && trimmed <= 500);
  const submit = () => {
    const input = {
      documentId: announcement.documentId,
      action,
      expectedVersion: announcement.version,
      ...(action === 'cancel' ? { reason: reason.trim() } : {}),
    };
    void command.submit(input);
  };
  return (
    <CommandDialog
      open
      onClose={onClose}
      title={`${action === 'publish' ? '发布公告' : '取消公告'}：${announcement.title}`}
      description={
        action === 'publish'
          ? '发布后公告内容不可再编辑；服务端会持久化发布状态，并尽力向在线客户端广播。'
          : '取消后公告会立即从所有受众收件箱隐藏，但公告和已读审计记录会保留。'
      }
      running={command.running}
      cancelLabel="返回"
      confirm={{
        label: action === 'publish' ? '确认发布' : '确认取消',
        onConfirm: submit,
        disabled: !reasonOk,
        destructive: action === 'cancel',
      }}
    >
      <p className="text-sm">
        受众：{label(audiences, announcement.audience)}
        <span className="ml-3">当前版本：v{announcement.version}</span>
      </p>
      {action === 'cancel' ? (
        <div className="mt-3">
          <ReasonField label="取消原因" value={reason} onChange={setReason} min={5} max={500} />
        </div>
      ) : null}
    </CommandDialog>
  );
}
