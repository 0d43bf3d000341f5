import type { ReactNode } from 'react';
import { dictionary, DictionaryBadge, label, useDictionaries } from '@/core/dictionaries';
import { formatMinorAmountWithoutSymbol } from '@/core/money';
import { usePermissions, has } from '@/core/session';
import { formatDateTime } from '@/core/time';
import { CopyButton, message } from '@/core/ui';
import { ConversationShortcut } from '../components/ConversationShortcut';
import { OrderStatusBadge, TextBadge } from '../components/StatusBadge';
import { BusinessFileEvidenceList } from '../evidence/BusinessFileEvidenceList';
import {
  fileCounts,
  getAssignmentChangeLabel,
  getOrderLifecycleSummaries,
  mergeBusinessFiles,
} from '../model/detailSummaries';
import { initialOf, ratingText } from '../model/orderCells';
import { clampPercent } from '../model/orderStatus';
import type { OrderDetail, ServiceProviderRef, ServiceValue } from '../model/types';
import { SettlementPreviewSection } from './SettlementPreviewSection';
import { StatusTimeline } from './StatusTimeline';

export interface OrderDetailContentProps {
  order: OrderDetail;
  /** Opens the reveal dialog for a sensitive value. */
  onReveal: (value: ServiceValue) => void;
  /** Whether evidence files may be opened. */
  canOpenFiles: boolean;
}

function Section({
  title,
  badge,
  children,
}: {
  title: string;
  badge?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section
      aria-label={title}
      className="rounded-lg border border-slate-200 bg-white dark:border-slate-700 dark:bg-slate-900"
    >
      <header className="flex items-center justify-between gap-2 border-b border-slate-100 px-4 py-2 dark:border-slate-800">
        <h2 className="text-sm font-semibold text-slate-800 dark:text-slate-100">{title}</h2>
        {badge}
      </header>
      <div className="p-4">{children}</div>
    </section>
  );
}

function Card({
  title,
  badge,
  children,
  sub,
}: {
  title: string;
  badge?: ReactNode;
  children: ReactNode;
  sub: ReactNode;
}) {
  return (
    <section
      aria-label={title}
      className="flex flex-col gap-1 rounded-lg border border-slate-200 bg-white p-4 dark:border-slate-700 dark:bg-slate-900"
    >
      <div className="flex items-center justify-between text-xs text-slate-500">
        <span>{title}</span>
        {badge}
      </div>
      <div className="flex min-h-8 items-center gap-2 text-slate-900 dark:text-white">
        {children}
      </div>
      <div className="text-xs text-slate-500">{sub}</div>
    </section>
  );
}

function Avatar({
  url,
  name,
  fallback,
}: {
  url?: string | null;
  name?: string | null;
  fallback: string;
}) {
  return url ? (
    <img
      src={url}
      alt=""
      referrerPolicy="no-referrer"
      className="h-8 w-8 rounded-full object-cover"
    />
  ) : (
    <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full bg-slate-200 text-sm text-slate-600 dark:bg-slate-700 dark:text-slate-200">
      {initialOf(name, fallback)}
    </span>
  );
}

const empty = (text = '暂无记录') => <p className="text-sm text-slate-500">{text}</p>;
const countBadge = (text: string) => <TextBadge>{text}</TextBadge>;

/** The body of the order detail: cards, left column sections and right column sections. */
export function OrderDetailContent({ order, onReveal, canOpenFiles }: OrderDetailContentProps) {
  // Re-render when the labels arrive; lookups below read the window's cache.
  useDictionaries();
  const permissions = usePermissions();
  const source = { sourceOrderId: order.documentId, sourceOrderNo: order.orderNo };
  const ownerNo = order.owner?.ownerNo?.trim() || '';
  const ownerNick = order.owner?.nickname?.trim() || order.owner?.displayName?.trim() || '';
  const assigned = order.assignedServiceProvider;
  const designated = order.designatedServiceProvider;
  const latest = order.progressSummary?.latestRecord ?? null;
  const latestFiles = latest ? mergeBusinessFiles(latest.images, latest.attachments) : [];
  const counts = fileCounts(latestFiles);
  const submission = order.latestCompletionSubmission;

  const providerShortcut = (provider: ServiceProviderRef) => (
    <ConversationShortcut
      targetType="SERVICE_PROVIDER"
      businessNo={provider.serviceProviderNo}
      displayName={provider.displayName}
      {...source}
    />
  );

  const requestReveal = (value: ServiceValue) => {
    if (!has(permissions, 'order.sensitive.read')) {
      message.warning('当前账号没有查看敏感资料的权限');
      return;
    }
    onReveal(value);
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        <Card title="下单老板" sub={ownerNo || '老板信息未关联'}>
          <Avatar url={order.owner?.avatarUrl} name={ownerNick} fallback="客" />
          <span className="truncate font-medium">{ownerNick || '—'}</span>
          {ownerNo ? <CopyButton text={ownerNo} label="老板编号" /> : null}
          <ConversationShortcut
            targetType="OWNER"
            businessNo={ownerNo}
            displayName={ownerNick}
            {...source}
          />
        </Card>
        <Card
          title="订单金额"
          badge={<DictionaryBadge code="ORDER_TYPE" value={order.orderType} />}
          sub={`模式：${label(dictionary('ORDER_FULFILLMENT_MODE'), order.fulfillmentMode)}`}
        >
          <span className="text-xl font-semibold">
            ¥{formatMinorAmountWithoutSymbol(order.orderAmountMinor)}
          </span>
        </Card>
        {assigned ? (
          <Card
            title="承接打手"
            badge={
              <TextBadge tone={designated ? 'amber' : 'sky'}>
                {designated ? '老板指定' : '已派打手'}
              </TextBadge>
            }
            sub={`打手编号：${assigned.serviceProviderNo || '—'}`}
          >
            <Avatar url={assigned.avatarUrl} name={assigned.displayName} fallback="打" />
            <span className="truncate font-medium">{assigned.displayName}</span>
            {assigned.serviceProviderNo ? (
              <CopyButton text={assigned.serviceProviderNo} label="打手编号" />
            ) : null}
            {providerShortcut(assigned)}
          </Card>
        ) : (
          <Card title="当前状态" sub={`创建于 ${formatDateTime(order.createdAt)}`}>
            <OrderStatusBadge status={order.status} />
            <span className="text-xs text-slate-500">更新于 {formatDateTime(order.updatedAt)}</span>
          </Card>
        )}
        {assigned ? (
          <Card
            title="履约进度"
            sub={`截止：${formatDateTime(order.serviceDeadlineAt || order.deadlineAt)}`}
          >
            <span className="text-xl font-semibold">
              {clampPercent(order.progressSummary?.currentPercent)}%
            </span>
            <div className="h-2 flex-1 overflow-hidden rounded bg-slate-200 dark:bg-slate-700">
              <div
                className="h-full bg-sky-500"
                style={{ width: `${clampPercent(order.progressSummary?.currentPercent)}%` }}
              />
            </div>
          </Card>
        ) : designated ? (
          <Card
            title="打手分派"
            badge={<TextBadge tone="amber">老板指定</TextBadge>}
            sub={`${designated.serviceProviderNo} · ${ratingText(designated.averageRating)} · ${designated.completedOrderCount ?? 0} 单完工`}
          >
            <span className="truncate font-medium">{designated.displayName}</span>
            <CopyButton text={designated.serviceProviderNo} label="指定打手编号" />
            {providerShortcut(designated)}
          </Card>
        ) : (
          <Card
            title="打手分派"
            badge={<TextBadge tone="blue">等待派单</TextBadge>}
            sub="自由派单池流转中"
          >
            <span className="text-slate-600 dark:text-slate-300">尚未分派打手</span>
          </Card>
        )}
      </div>

      <div className="grid grid-cols-1 gap-4 xl:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <div className="flex flex-col gap-4">
          <Section title="商品与服务">
            <div className="flex flex-wrap items-center gap-2 text-sm">
              <span className="font-medium">{order.gameName || '未指定游戏'}</span>→
              <span>{order.serviceTypeName || '标准服务'}</span>
              <DictionaryBadge code="ORDER_FULFILLMENT_MODE" value={order.fulfillmentMode} />
            </div>
            <div className="mt-1 flex items-center gap-2 text-sm text-slate-600 dark:text-slate-300">
              套餐类型：{order.packageName || '标准基础套餐'}
              <DictionaryBadge code="ORDER_TYPE" value={order.orderType} />
            </div>
          </Section>

          <Section title="需求明细">
            <dl className="grid grid-cols-[7rem_1fr] gap-y-1 text-sm">
              <dt className="text-slate-500">期望交付时间</dt>
              <dd>{formatDateTime(order.requirement?.ownerExpectedAt)}</dd>
              <dt className="text-slate-500">目标结果</dt>
              <dd>{order.requirement?.targetResult || '—'}</dd>
              {order.requirement?.description ? (
                <>
                  <dt className="text-slate-500">详细需求补充</dt>
                  <dd className="whitespace-pre-line">{order.requirement.description}</dd>
                </>
              ) : null}
            </dl>
          </Section>

          <Section title="下单资料" badge={countBadge(`共 ${order.serviceValues.length} 项`)}>
            {order.serviceValues.length === 0 ? (
              empty('无下单资料')
            ) : (
              <ul className="flex flex-col gap-3">
                {order.serviceValues.map((value) => (
                  <li key={value.documentId} className="flex flex-col gap-1 text-sm">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-medium">{value.label}</span>
                      <span className="font-mono text-xs text-slate-400">{value.fieldKey}</span>
                      {value.sensitive ? <TextBadge tone="rose">敏感</TextBadge> : null}
                    </div>
                    {value.fieldType === 'IMAGE' ? (
                      <>
                        <span className="text-slate-600">
                          {(value.files ?? []).length} 个附件文件
                        </span>
                        <BusinessFileEvidenceList
                          files={value.files ?? []}
                          title={`${value.label}附件`}
                          canAccess={canOpenFiles}
                          permissionMessage="当前账号没有查看订单需求附件的权限"
                        />
                      </>
                    ) : (
                      <div className="flex items-center gap-2">
                        <span className="break-all text-slate-700 dark:text-slate-200">
                          {value.sensitive
                            ? value.maskedValue || '••••••••（已脱敏）'
                            : value.value || '—'}
                        </span>
                        {value.sensitive && value.canReveal ? (
                          <button
                            type="button"
                            className="text-xs text-blue-600 hover:underline"
                            onClick={() => requestReveal(value)}
                          >
                            查看敏感信息
                          </button>
                        ) : null}
                      </div>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </Section>

          <Section
            title="派单与改派历史"
            badge={countBadge(`${order.assignmentHistory.length} 次`)}
          >
            {order.assignmentHistory.length === 0 ? (
              empty('暂无派单记录')
            ) : (
              <ul className="flex flex-col gap-3">
                {order.assignmentHistory.map((entry) => (
                  <li key={entry.sequence} className="text-sm">
                    <div className="flex flex-wrap items-center gap-2">
                      <span className="font-mono text-xs text-slate-400">#{entry.sequence}</span>
                      <DictionaryBadge code="ASSIGNMENT_ACTION" value={entry.action} />
                      <span className="text-xs text-slate-500">
                        执行时进度 {entry.progressAtAction}%
                      </span>
                      <span className="text-xs text-slate-500">
                        {formatDateTime(entry.appliedAt)}
                      </span>
                    </div>
                    <div className="mt-1 flex flex-wrap items-center gap-1">
                      {getAssignmentChangeLabel(entry)}
                      {entry.fromServiceProvider
                        ? providerShortcut(entry.fromServiceProvider)
                        : null}
                      {entry.toServiceProvider ? (
                        <>
                          <CopyButton
                            text={entry.toServiceProvider.serviceProviderNo}
                            label="新打手编号"
                          />
                          {providerShortcut(entry.toServiceProvider)}
                        </>
                      ) : null}
                    </div>
                    {entry.reason ? (
                      <div className="text-xs text-slate-500">原因：{entry.reason}</div>
                    ) : null}
                    {entry.newDeadlineAt ? (
                      <div className="text-xs text-slate-500">
                        调整后截止：{formatDateTime(entry.newDeadlineAt)}
                      </div>
                    ) : null}
                  </li>
                ))}
              </ul>
            )}
          </Section>

          <Section title="验收与售后摘要">
            <div className="grid grid-cols-1 gap-3 md:grid-cols-3">
              {getOrderLifecycleSummaries(order).map((box) => (
                <div
                  key={box.title}
                  aria-label={box.title}
                  className="rounded border border-slate-200 p-3 text-sm dark:border-slate-700"
                >
                  <div className="text-xs text-slate-500">{box.title}</div>
                  <div className="font-medium">
                    {'text' in box.state
                      ? box.state.text
                      : label(dictionary(box.state.dictionary), box.state.code)}
                  </div>
                  <dl className="mt-1 grid grid-cols-[5rem_1fr] gap-y-0.5 text-xs">
                    {box.details.map((detail) => (
                      <div key={detail.label} className="contents">
                        <dt className="text-slate-500">{detail.label}</dt>
                        <dd>
                          {detail.value === null
                            ? '—'
                            : detail.kind === 'time'
                              ? formatDateTime(detail.value)
                              : detail.kind === 'text'
                                ? detail.value
                                : label(dictionary(detail.kind.dictionary), detail.value)}
                        </dd>
                      </div>
                    ))}
                  </dl>
                </div>
              ))}
            </div>
          </Section>

          {latest ? (
            <Section
              title="最近履约动态"
              badge={countBadge(`${latest.previousPercent}% → ${latest.percent}%`)}
            >
              <div className="flex flex-col gap-2 text-sm">
                <div className="text-slate-600 dark:text-slate-300">
                  上报人：{latest.actorName?.trim() || '系统'} ·{' '}
                  {label(dictionary('PROGRESS_RECORD_TYPE'), latest.recordType)}
                </div>
                <div className="text-xs text-slate-500">{formatDateTime(latest.submittedAt)}</div>
                {latest.description ? (
                  <p className="whitespace-pre-line">{latest.description}</p>
                ) : null}
                {latestFiles.length > 0 ? (
                  <>
                    <div className="text-xs text-slate-500">
                      附件：{counts.total} 个（图片 {counts.images}，视频 {counts.videos}）
                    </div>
                    <BusinessFileEvidenceList
                      files={latestFiles}
                      title="履约进度附件"
                      canAccess={canOpenFiles}
                      permissionMessage="当前账号没有查看履约进度附件的权限"
                    />
                  </>
                ) : null}
              </div>
            </Section>
          ) : null}

          {submission ? (
            <Section
              title="最近完工申请"
              badge={<DictionaryBadge code="COMPLETION_STATUS" value={submission.status} />}
            >
              <div className="flex flex-col gap-2 text-sm">
                <div className="font-mono text-xs">{submission.submissionNo}</div>
                <div className="text-xs text-slate-500">
                  {formatDateTime(submission.submittedAt)}
                </div>
                {submission.description ? (
                  <p className="whitespace-pre-line">{submission.description}</p>
                ) : null}
                <BusinessFileEvidenceList
                  files={submission.evidence ?? []}
                  title="完工凭证"
                  emptyMessage="本次完工申请没有提交凭证"
                  canAccess={canOpenFiles}
                  permissionMessage="当前账号没有查看完工凭证的权限"
                />
              </div>
            </Section>
          ) : null}

          {order.businessNotes.length > 0 ? (
            <Section title="业务备注">
              <ul className="flex flex-col gap-3">
                {order.businessNotes.map((note) => (
                  <li key={note.documentId} className="flex flex-col gap-1 text-sm">
                    <div className="text-slate-600 dark:text-slate-300">
                      {label(dictionary('ORDER_NOTE_TYPE'), note.noteType)} ·{' '}
                      {note.actorName ?? '—'}
                    </div>
                    <div className="text-xs text-slate-500">{formatDateTime(note.createdAt)}</div>
                    <p className="whitespace-pre-line">{note.content}</p>
                    {(note.attachments ?? []).length > 0 ? (
                      <BusinessFileEvidenceList
                        files={note.attachments ?? []}
                        title="业务备注附件"
                        canAccess={canOpenFiles}
                        permissionMessage="当前账号没有查看业务备注附件的权限"
                      />
                    ) : null}
                  </li>
                ))}
              </ul>
            </Section>
          ) : null}
        </div>

        <div className="flex flex-col gap-4">
          <Section
            title="参与打手"
            badge={countBadge(`${order.serviceProviderParticipants.length} 人`)}
          >
            {order.serviceProviderParticipants.length === 0 ? (
              empty('尚未加入打手')
            ) : (
              <ul className="flex flex-col gap-3">
                {order.serviceProviderParticipants.map((participant, index) => {
                  const provider = participant.serviceProvider;
                  return (
                    <li
                      key={provider?.documentId ?? `deleted-${index}`}
                      className="flex items-start gap-2 text-sm"
                    >
                      <Avatar
                        url={provider?.avatarUrl}
                        name={provider?.displayName}
                        fallback="打"
                      />
                      <div className="min-w-0 flex-1">
                        <div className="flex flex-wrap items-center gap-1">
                          <span className="font-medium">
                            {provider?.displayName ?? '已删除打手'}
                          </span>
                          {provider ? (
                            <CopyButton text={provider.serviceProviderNo} label="打手编号" />
                          ) : null}
                          {provider ? providerShortcut(provider) : null}
                          {participant.isLead ? <TextBadge tone="emerald">主打手</TextBadge> : null}
                          <DictionaryBadge
                            code="SERVICE_PROVIDER_PARTICIPATION_STATUS"
                            value={participant.status}
                          />
                        </div>
                        <div className="text-xs text-slate-500">
                          {ratingText(provider?.averageRating)} ·{' '}
                          {provider?.completedOrderCount ?? 0}单完工 · 加入：
                          {formatDateTime(participant.joinedAt)}
                        </div>
                      </div>
                    </li>
                  );
                })}
              </ul>
            )}
          </Section>
          <Section title="分成结算预览">
            <SettlementPreviewSection
              preview={order.settlementPreview}
              orderId={order.documentId}
              orderNo={order.orderNo}
            />
          </Section>
          <Section title="状态流转时间线" badge={countBadge(`${order.statusTimeline.length} 节点`)}>
            <StatusTimeline entries={order.statusTimeline} />
          </Section>
        </div>
      </div>
    </div>
  );
}
