// The dispatch dialog: first dispatch, reassignment and collaborators, shares, progress and its
// evidence, and cancelling an unanswered invitation, for one order with one action preselected.
import {
  useEffect,
  useId,
  useState,
  type Dispatch,
  type ReactNode,
  type SetStateAction,
} from 'react';
import { useQuery, type UseQueryResult } from '@tanstack/react-query';
import { CommandDialog, ReasonField, useCommand } from '@/core/command';
import { DateTimePicker } from '@/core/datepicker';
import { label, useDictionary } from '@/core/dictionaries';
import { localToIso } from '@/core/list';
import { has, usePermissions } from '@/core/session';
import { formatDateTime, serverNow } from '@/core/time';
import { Button, CopyButton, Select } from '@/core/ui';
import { fieldSurface, focusRing, mutedText } from '@/core/ui/tokens';
import { fetchOrderDetail, orderKeys } from '../api';
import { ConversationShortcut } from '../components/ConversationShortcut';
import {
  allowedOrderActions,
  DISPATCH_ACTION_LABELS,
  type DispatchAction,
} from '../model/orderActions';
import type {
  OrderDetail,
  OrderSummary,
  OwnerReassignmentRequest,
  ServiceProviderChangeRequest,
  UploadedProgressFile,
} from '../model/types';
import {
  dispatchKeys,
  fetchAllProviderOptions,
  fetchApprovedChangeRequests,
  fetchCandidates,
  requestKeys,
  sendDispatchCommand,
  type DispatchSubmission,
} from './api';
import { CancelInvitationDialog } from './CancelInvitationDialog';
import { OwnerCard, ProviderCard } from './DispatchCards';
import { EvidenceStep } from './EvidenceStep';
import { dispatchProblem, parsePercent, type ReadState } from './model/dispatchRules';
import { megabytes } from './model/evidence';
import {
  buildShareRows,
  choosesProvider,
  editsShares,
  minimumShares,
  toShares,
  type ShareRow,
} from './model/shares';
import {
  removableParticipants,
  settleLinkedRequest,
  targetOptions,
  usableChangeRequests,
} from './model/targets';
import { ShareEditor } from './ShareEditor';

/** What a dialog opens on: the order (or a request naming it) and the preselected action. */
export interface DispatchTarget {
  order?: OrderSummary | OrderDetail | null;
  action: DispatchAction;
  ownerRequest?: OwnerReassignmentRequest | null;
  changeRequest?: ServiceProviderChangeRequest | null;
}

/** The order id: the order's, else the owner request's order, else the change request's. */
export function dispatchOrderId(target: DispatchTarget): string | null {
  return (
    target.order?.documentId ||
    target.ownerRequest?.order?.documentId ||
    target.changeRequest?.orderId ||
    null
  );
}

export function dispatchTitle(action: DispatchAction): string {
  return DISPATCH_ACTION_LABELS[action];
}

export function submitCaption(action: DispatchAction, fromOwnerRequest: boolean): string {
  if (action === 'reassign' || action === 'add-provider') {
    return fromOwnerRequest ? '发送改派邀请' : '发送打手邀请';
  }
  if (action === 'progress-evidence') return '上传并填写进度';
  if (action === 'cancel-invitation') return '确认取消邀请';
  return `确认${dispatchTitle(action)}`;
}

export function successText(action: DispatchAction): string {
  if (action === 'reassign') return '改派邀请已发送，目标打手接受后才会生效';
  if (action === 'add-provider') return '协作邀请已发送，目标打手接受后才会加入订单';
  if (action === 'remove-provider') return '协作打手已移除，分成比例已同步更新';
  return `${dispatchTitle(action)}已提交`;
}

/** Reads the dialog follows; the queue and lists marked stale after every write. */
export const DISPATCH_STALE = [
  orderKeys.all,
  requestKeys.owner,
  requestKeys.designated,
  dispatchKeys.all,
] as const;

export function DispatchDialogs({
  target,
  onClose,
}: {
  target: DispatchTarget | null;
  onClose: () => void;
}) {
  const orderId = target ? dispatchOrderId(target) : null;
  if (!target || !orderId) return null;
  const key = [
    orderId,
    target.action,
    target.ownerRequest?.documentId ?? '',
    target.changeRequest?.documentId ?? '',
  ].join('/');
  return <DispatchFlow key={key} target={target} orderId={orderId} onClose={onClose} />;
}

function readState(query: UseQueryResult<unknown>): ReadState {
  if (query.isError) return 'failed';
  if (query.data === undefined) return 'loading';
  return 'ready';
}

function useOrderDetail(orderId: string, enabled: boolean) {
  return useQuery({
    queryKey: orderKeys.detail(orderId),
    queryFn: ({ signal }) => fetchOrderDetail(orderId, signal),
    enabled,
    meta: { suppressGlobalError: true },
  });
}

function DispatchFlow({
  target,
  orderId,
  onClose,
}: {
  target: DispatchTarget;
  orderId: string;
  onClose: () => void;
}) {
  const [step, setStep] = useState<DispatchAction>(target.action);
  const [files, setFiles] = useState<UploadedProgressFile[]>([]);
  const [form, setForm] = useState(() => initialForm(target));
  if (step === 'cancel-invitation') {
    return (
      <CancelInvitationDialog orderId={orderId} order={target.order ?? null} onClose={onClose} />
    );
  }
  if (step === 'progress-evidence') {
    return (
      <EvidenceStep
        orderId={orderId}
        orderNo={target.order?.orderNo}
        onClose={onClose}
        onUploaded={(uploaded) => {
          setFiles(uploaded);
          setStep('report-progress');
        }}
      />
    );
  }
  return (
    <DispatchForm
      target={target}
      action={step}
      orderId={orderId}
      form={form}
      setForm={setForm}
      files={files}
      onEvidence={() => setStep('progress-evidence')}
      onClose={onClose}
    />
  );
}

interface FormState {
  targetId: string | null;
  linkedChangeRequestId: string | null;
  removeId: string | null;
  /** The rows and what they were built from (allocations and target). */
  shares: { basis: string; rows: ShareRow[] } | null;
  confirmed: boolean;
  percentText: string | null;
  description: string;
  deadline: string;
  reason: string;
}

function initialForm(target: DispatchTarget): FormState {
  const targetId =
    target.ownerRequest?.preferredServiceProvider?.documentId ??
    target.changeRequest?.proposedServiceProvider?.documentId ??
    (target.action === 'assign' ? target.order?.designatedServiceProvider?.documentId : null) ??
    null;
  return {
    targetId,
    linkedChangeRequestId: target.changeRequest?.documentId ?? null,
    removeId: null,
    shares: null,
    confirmed: false,
    percentText: target.order ? String(target.order.progressPercent ?? 0) : null,
    description: '',
    deadline: '',
    reason: '',
  };
}

function Field({
  label: text,
  htmlFor,
  children,
}: {
  label: string;
  htmlFor?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={htmlFor} className={`text-xs ${mutedText}`}>
        {text}
      </label>
      {children}
    </div>
  );
}

const inputClass = `h-8 w-full px-2 text-sm ${fieldSurface} ${focusRing}`;
const noteClass =
  'rounded border border-sky-200 bg-sky-50 p-2 text-xs text-sky-900 dark:border-sky-800 dark:bg-sky-950 dark:text-sky-100';

function DispatchForm({
  target,
  action,
  orderId,
  form,
  setForm,
  files,
  onEvidence,
  onClose,
}: {
  target: DispatchTarget;
  action: DispatchAction;
  orderId: string;
  form: FormState;
  setForm: Dispatch<SetStateAction<FormState>>;
  files: UploadedProgressFile[];
  onEvidence: () => void;
  onClose: () => void;
}) {
  const id = useId();
  const permissions = usePermissions();
  const canRead = has(permissions, 'order.read');
  const canManage = has(permissions, 'assignment.manage');
  const invitationTypes = useDictionary('SERVICE_PROVIDER_INVITATION_TYPE');
  const invitationStatuses = useDictionary('SERVICE_PROVIDER_INVITATION_STATUS');
  const mediaTypes = useDictionary('BUSINESS_FILE_MEDIA_TYPE');
  const providerChoosing = choosesProvider(action);
  const readsProviders = providerChoosing && canRead && canManage;

  const detail = useOrderDetail(orderId, canRead);
  const options = useQuery({
    queryKey: dispatchKeys.providerOptions,
    queryFn: ({ signal }) => fetchAllProviderOptions(signal),
    enabled: readsProviders,
    meta: { suppressGlobalError: true },
  });
  const candidates = useQuery({
    queryKey: dispatchKeys.candidates(orderId),
    queryFn: ({ signal }) => fetchCandidates(orderId, signal),
    enabled: readsProviders,
    meta: { suppressGlobalError: true },
  });
  const approved = useQuery({
    queryKey: dispatchKeys.approvedChangeRequests(orderId),
    queryFn: ({ signal }) => fetchApprovedChangeRequests(orderId, signal),
    enabled: action === 'assign' && canRead && canManage,
    meta: { suppressGlobalError: true },
  });

  const order: OrderSummary | OrderDetail | null = detail.data ?? target.order ?? null;
  const fullOrder = detail.data ?? null;
  const set = (change: Partial<FormState>) => setForm((current) => ({ ...current, ...change }));

  // The percent starts at the order's progress once it is known.
  const knownPercent = order ? String(order.progressPercent ?? 0) : null;
  useEffect(() => {
    if (knownPercent !== null) {
      setForm((current) =>
        current.percentText === null ? { ...current, percentText: knownPercent } : current,
      );
    }
  }, [knownPercent, setForm]);

  // The share list is rebuilt when the allocations or the target change; each rebuild unticks.
  const allocations = fullOrder?.settlementPreview?.allocations ?? null;
  const basis = `${JSON.stringify(allocations)}|${form.targetId ?? ''}`;
  const rebuilds = editsShares(action) && fullOrder !== null;
  const freshRows = rebuilds && form.shares?.basis !== basis;
  useEffect(() => {
    if (!rebuilds) return;
    setForm((current) =>
      current.shares?.basis === basis
        ? current
        : {
            ...current,
            shares: { basis, rows: buildShareRows(allocations, current.targetId, action) },
            confirmed: false,
          },
    );
    // `basis` stands for the allocations and the target.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [basis, rebuilds, action, setForm]);
  const rows = freshRows
    ? buildShareRows(allocations, form.targetId, action)
    : (form.shares?.rows ?? []);

  const now = serverNow();
  const designated = order?.designatedServiceProvider ?? null;
  const comparesRequests =
    action === 'assign' &&
    designated !== null &&
    form.targetId !== null &&
    form.targetId !== designated.documentId;
  const usable = comparesRequests
    ? usableChangeRequests(approved.data ?? [], orderId, form.targetId, now)
    : [];
  const settled =
    comparesRequests && approved.data
      ? settleLinkedRequest(form.linkedChangeRequestId, usable)
      : form.linkedChangeRequestId;
  useEffect(() => {
    if (settled !== form.linkedChangeRequestId) {
      setForm((current) => ({ ...current, linkedChangeRequestId: settled }));
    }
  }, [settled, form.linkedChangeRequestId, setForm]);

  const shownOptions =
    fullOrder && options.data
      ? targetOptions({
          action,
          providers: options.data,
          candidates: candidates.data ?? [],
          order: fullOrder,
        })
      : [];
  const candidateIds = new Set((candidates.data ?? []).map((c) => c.serviceProvider.documentId));
  const removable = removableParticipants(fullOrder?.serviceProviderParticipants);
  const invitation = fullOrder?.pendingServiceProviderInvitation ?? null;
  const linked = target.ownerRequest ? 'owner' : target.changeRequest ? 'change' : null;

  const problem = dispatchProblem({
    action,
    canReadOrder: canRead,
    allowed: fullOrder ? allowedOrderActions(fullOrder.availableActions, permissions) : null,
    linked,
    invitationOpen: Boolean(invitation),
    options: readState(options),
    candidates: readState(candidates),
    targetId: form.targetId,
    targetShown: shownOptions.some((o) => o.value === form.targetId),
    targetIsCandidate: form.targetId !== null && candidateIds.has(form.targetId),
    changeRequests: comparesRequests
      ? { state: readState(approved), usableIds: usable.map((r) => r.documentId) }
      : null,
    chosenChangeRequestId: comparesRequests ? settled : null,
    removableIds: removable.map((p) => p.serviceProvider.documentId),
    removeId: form.removeId,
    shares: rows,
    confirmed: form.confirmed && !freshRows,
    percentText: form.percentText ?? '',
    currentPercent: order?.progressPercent ?? 0,
    description: form.description,
    files,
    reason: form.reason,
  });

  const command = useCommand({
    send: sendDispatchCommand,
    invalidates: DISPATCH_STALE,
    conflict: {
      statuses: [409, 422],
      reread: [
        orderKeys.detail(orderId),
        dispatchKeys.candidates(orderId),
        dispatchKeys.providerOptions,
      ],
    },
    failureText: '订单处理失败',
    successText: successText(action),
    onSuccess: onClose,
  });

  const submit = () => {
    if (problem || !fullOrder) return;
    const submission = buildSubmission({
      action,
      orderId,
      version: fullOrder.version,
      form,
      rows,
      files,
      ownerRequestId: target.ownerRequest?.documentId ?? null,
      linkedChangeRequestId: comparesRequests ? settled : null,
    });
    if (submission) void command.submit(submission);
  };

  const title = dispatchTitle(action);
  const orderNo = order?.orderNo;
  const requestNo = target.ownerRequest?.requestNo ?? target.changeRequest?.requestNo;
  const requestOrderNo =
    orderNo ?? target.ownerRequest?.order?.orderNo ?? target.changeRequest?.order?.orderNo;
  const context = requestNo
    ? `${requestNo} · ${requestOrderNo || '订单编号暂不可用'}`
    : order
      ? `${order.orderNo} · ${title}`
      : '读取订单上下文';

  // The provider card: designated, else preferred, else the current one.
  const preferred = target.ownerRequest?.preferredServiceProvider ?? null;
  const cardProvider = designated
    ? { provider: designated, badge: '老板已指定打手下单' }
    : preferred
      ? { provider: preferred, badge: '期望打手' }
      : {
          provider:
            target.changeRequest?.originalDesignatedServiceProvider ??
            order?.assignedServiceProvider ??
            null,
          badge: '当前承接打手',
        };
  const choosable =
    providerChoosing &&
    (cardProvider.badge === '老板已指定打手下单' || cardProvider.badge === '期望打手') &&
    cardProvider.provider &&
    shownOptions.some((o) => o.value === cardProvider.provider?.documentId) &&
    form.targetId !== cardProvider.provider.documentId;
  const chooseTarget = (value: string | null) =>
    set({ targetId: value, linkedChangeRequestId: null, confirmed: false });

  const changeRequestOptions = usable.map((r) => ({
    value: r.documentId,
    label: `${r.requestNo} · ${r.proposedServiceProvider?.displayName ?? ''}`,
    description: `申请于 ${formatDateTime(r.requestedAt)} · ${r.reason ?? ''}`,
  }));

  return (
    <CommandDialog
      open
      onClose={onClose}
      title={title}
      description={context}
      size="lg"
      running={command.running}
      confirm={{
        label: submitCaption(action, Boolean(target.ownerRequest)),
        disabled: problem !== null,
        onConfirm: submit,
      }}
    >
      <div className="flex flex-col gap-3 text-sm">
        <div className="grid grid-cols-2 gap-2">
          <OwnerCard owner={order?.owner} orderId={orderId} orderNo={orderNo} />
          <ProviderCard
            provider={cardProvider.provider}
            badge={cardProvider.provider ? cardProvider.badge : null}
            orderId={orderId}
            orderNo={orderNo}
            onChoose={choosable ? () => chooseTarget(cardProvider.provider!.documentId) : null}
          />
        </div>

        {target.ownerRequest ? (
          <div className={`${noteClass} flex items-center gap-1`}>
            本次邀请会关联已批准的老板改派请求 {target.ownerRequest.requestNo}
            ；目标打手接受后改派才生效。
            <CopyButton text={target.ownerRequest.requestNo} label="改派请求编号" />
          </div>
        ) : null}

        {invitation ? (
          <div className="rounded border border-amber-300 bg-amber-50 p-2 text-xs text-amber-900 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100">
            <div className="font-medium">当前存在待确认邀请</div>
            <div>
              {label(invitationTypes, invitation.invitationType ?? '')} ·{' '}
              {label(invitationStatuses, invitation.status ?? '')}
            </div>
            <div className="flex items-center gap-1">
              {invitation.targetServiceProvider?.displayName ?? '—'} ·{' '}
              {invitation.targetServiceProvider?.serviceProviderNo ?? '—'}
              <ConversationShortcut
                targetType="SERVICE_PROVIDER"
                businessNo={invitation.targetServiceProvider?.serviceProviderNo}
                displayName={invitation.targetServiceProvider?.displayName}
                sourceOrderId={orderId}
                sourceOrderNo={orderNo}
              />
              （{formatDateTime(invitation.expiresAt)} 失效）
            </div>
            <div>如需撤回，请关闭当前弹窗后选择“取消未确认改派”。</div>
          </div>
        ) : null}

        {providerChoosing ? (
          <div className="flex flex-col gap-1">
            <Select
              label="目标打手"
              searchable
              options={shownOptions.map((o) => ({
                value: o.value,
                label: o.label,
                description: o.description,
                disabled: o.disabled,
                badge: o.designated ? '老板指定' : undefined,
              }))}
              value={form.targetId}
              onChange={chooseTarget}
              placeholder={
                options.isPending && readsProviders ? '正在读取打手列表…' : '请选择目标打手'
              }
              emptyText={
                options.isError
                  ? '打手列表读取失败'
                  : action === 'reassign'
                    ? '当前没有其他可改派打手'
                    : '没有打手数据'
              }
            />
          </div>
        ) : null}

        {comparesRequests ? (
          <div className="flex flex-col gap-1">
            <Select
              label="老板已批准的更换申请"
              options={changeRequestOptions}
              value={settled}
              onChange={(value) => set({ linkedChangeRequestId: value })}
              placeholder={usable.length ? '选择本次派单关联的更换申请' : '当前无须关联更换申请'}
              emptyText={approved.isPending ? '正在读取更换申请…' : '没有可关联的已批准申请'}
            />
            <p className={`text-xs ${mutedText}`}>
              若该订单已走老板同意流程，应关联匹配且仍有效的批准申请；没有可用申请时，按当前后端规则仍可直接首次派单。
            </p>
          </div>
        ) : null}

        {action === 'remove-provider' ? (
          <div className="flex flex-col gap-1">
            <Select
              label="待移除协作打手"
              options={removable.map((p) => ({
                value: p.serviceProvider.documentId,
                label: `${p.serviceProvider.displayName} · ${p.serviceProvider.serviceProviderNo}`,
                description: 'ACTIVE · 协作打手',
              }))}
              value={form.removeId}
              onChange={(value) => set({ removeId: value, confirmed: false })}
              placeholder="请选择当前履约中的协作打手"
            />
            <p className={`text-xs ${mutedText}`}>主打手不能直接移除，如需更换请使用“邀请改派”。</p>
          </div>
        ) : null}

        {editsShares(action) && fullOrder ? (
          <ShareEditor
            action={action}
            rows={rows}
            minimum={minimumShares(action)}
            targetId={form.targetId}
            removeId={form.removeId}
            candidates={candidates.data ?? []}
            options={options.data ?? []}
            participants={fullOrder.serviceProviderParticipants ?? []}
            orderId={orderId}
            orderNo={orderNo}
            confirmed={form.confirmed}
            onRowsChange={(next) =>
              setForm((current) => ({
                ...current,
                shares: current.shares ? { ...current.shares, rows: next } : null,
              }))
            }
            onConfirmedChange={(confirmed) => set({ confirmed })}
          />
        ) : null}

        {action === 'reassign' ? (
          <DateTimePicker
            label="调整后的服务截止（可选）"
            value={form.deadline}
            onChange={(deadline) => set({ deadline })}
            clearable
          />
        ) : null}

        {action === 'correct-progress' || action === 'report-progress' ? (
          <div className="grid grid-cols-[8rem_1fr] gap-2">
            <Field label="变更后进度" htmlFor={`${id}-percent`}>
              <input
                id={`${id}-percent`}
                type="number"
                min={0}
                max={100}
                step={1}
                className={inputClass}
                value={form.percentText ?? ''}
                onChange={(event) => set({ percentText: event.target.value })}
              />
            </Field>
            <Field label="进度说明" htmlFor={`${id}-description`}>
              <textarea
                id={`${id}-description`}
                maxLength={3000}
                className={`min-h-16 p-2 text-sm ${fieldSurface} ${focusRing}`}
                value={form.description}
                onChange={(event) => set({ description: event.target.value })}
              />
            </Field>
          </div>
        ) : null}

        {action === 'report-progress' ? (
          <section className="flex flex-col gap-1 rounded border border-slate-200 p-2 dark:border-slate-700">
            <div className="flex items-center justify-between">
              <h3 className="text-sm font-medium">已上传的代报进度凭证</h3>
              <Button variant="secondary" size="sm" onClick={onEvidence}>
                {files.length ? '重新上传凭证' : '上传进度凭证'}
              </Button>
            </div>
            <p className={`text-xs ${mutedText}`}>
              凭证上传与订单进度提交已经分离；本次提交只绑定下面列出的文件。
            </p>
            {files.length ? (
              <ul className="text-xs">
                {files.map((file) => (
                  <li key={file.documentId} className="flex gap-2">
                    <span className="font-mono">{file.fileNo}</span>
                    <span>{megabytes(file.sizeBytes)}</span>
                    <span>{label(mediaTypes, file.mediaType)}</span>
                  </li>
                ))}
              </ul>
            ) : (
              <p className={`text-xs ${mutedText}`}>尚未上传进度凭证</p>
            )}
          </section>
        ) : null}

        <ReasonField
          label="操作原因"
          value={form.reason}
          onChange={(reason) => set({ reason })}
          problemText={null}
        />
        {problem ? (
          <p role="alert" className="text-xs text-rose-600">
            {problem}
          </p>
        ) : null}
      </div>
    </CommandDialog>
  );
}

function buildSubmission(input: {
  action: DispatchAction;
  orderId: string;
  version: number;
  form: FormState;
  rows: readonly ShareRow[];
  files: readonly UploadedProgressFile[];
  ownerRequestId: string | null;
  linkedChangeRequestId: string | null;
}): DispatchSubmission | null {
  const { action, orderId, version: expectedVersion, form } = input;
  const reason = form.reason.trim();
  const collaborationShares = toShares(input.rows);
  const target = form.targetId ?? '';
  switch (action) {
    case 'assign':
      return {
        kind: 'assign',
        orderId,
        body: {
          serviceProviderId: target,
          reason,
          linkedServiceProviderChangeRequestId: input.linkedChangeRequestId,
          expectedVersion,
        },
      };
    case 'reassign':
      return {
        kind: 'reassign',
        orderId,
        body: {
          newServiceProviderId: target,
          collaborationShares,
          reason,
          ownerReassignmentRequestId: input.ownerRequestId,
          newDeadlineAt: form.deadline ? localToIso(form.deadline) : null,
          expectedVersion,
        },
      };
    case 'add-provider':
      return {
        kind: 'add-provider',
        orderId,
        body: { serviceProviderId: target, collaborationShares, reason, expectedVersion },
      };
    case 'shares':
      return { kind: 'shares', orderId, body: { collaborationShares, reason, expectedVersion } };
    case 'remove-provider':
      return {
        kind: 'remove-provider',
        orderId,
        serviceProviderId: form.removeId ?? '',
        body: { collaborationShares, reason, expectedVersion },
      };
    case 'correct-progress':
    case 'report-progress': {
      const percent = parsePercent(form.percentText ?? '') ?? 0;
      const description = form.description.trim();
      return action === 'correct-progress'
        ? {
            kind: 'correct-progress',
            orderId,
            body: { percent, description, reason, expectedVersion },
          }
        : {
            kind: 'report-progress',
            orderId,
            body: {
              percent,
              description,
              attachmentFileIds: input.files.map((f) => f.documentId),
              reason,
              expectedVersion,
            },
          };
    }
    default:
      return null;
  }
}
