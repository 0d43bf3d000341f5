// The referral program dialog's checks, in the order the dialog reports them, and the
// correction's choices.
import { parsePercentToBps } from '@/core/money';

export interface ProgramForm {
  subjectType: 'SERVICE_PROVIDER' | 'STREAMER';
  subjectName: string;
  serviceProviderId: string | null;
  rate: string;
  from: string;
  to: string;
}

export interface ProgramContext {
  creating: boolean;
  canReadProviders: boolean;
  /** The program's times as last saved (editing). */
  savedFrom: string | null;
  savedTo: string | null;
}

/** The first failing check, or null. Local times compare as text (YYYY-MM-DDTHH:mm). */
export function programProblem(form: ProgramForm, context: ProgramContext): string | null {
  const name = form.subjectName.trim();
  if (!name || [...name].length > 120) return '请填写推荐主体名称';
  if (context.creating && form.subjectType === 'SERVICE_PROVIDER' && !context.canReadProviders) {
    return '当前账号无权读取打手候选，不能安全创建平台打手推荐主体';
  }
  if (context.creating && form.subjectType === 'SERVICE_PROVIDER' && !form.serviceProviderId) {
    return '打手推荐主体必须选择绑定打手';
  }
  if (parsePercentToBps(form.rate) === null)
    return '首单提成比例需在 0%-100% 之间，最多保留两位小数';
  if (form.from && form.to && form.from >= form.to) return '失效时间必须晚于生效时间';
  if (context.savedFrom && !form.from) return '后端暂不支持清空已设置的生效时间，请改为新的时间';
  if (context.savedTo && !form.to) return '后端暂不支持清空已设置的失效时间，请改为新的时间';
  return null;
}

/** A new program's type: a provider subject only for admins who may read providers. */
export function defaultSubjectType(canReadProviders: boolean): ProgramForm['subjectType'] {
  return canReadProviders ? 'SERVICE_PROVIDER' : 'STREAMER';
}

export interface CorrectionChoice {
  value: string;
  label: string;
  disabled: boolean;
}

/** The enabled programs as choices; the relation's own program is disabled. */
export function correctionChoices(
  programs: readonly { documentId: string; subjectName: string; code: string; rateBps: number }[],
  currentProgramId: string | null | undefined,
  formatRate: (bps: number) => string,
): CorrectionChoice[] {
  return programs.map((p) => ({
    value: p.documentId,
    label: `${p.subjectName}（${p.code} · ${formatRate(p.rateBps)}）`,
    disabled: p.documentId === currentProgramId,
  }));
}

/** Correction is offered for ACTIVE relations whose first order made no commission yet. */
export function correctable(relation: {
  status: string;
  firstOrderState?: string | null;
}): boolean {
  return relation.status === 'ACTIVE' && relation.firstOrderState !== 'COMMISSION_CREATED';
}

export function correctionProblem(programId: string | null, reason: string): string | null {
  if (!programId) return '请选择新的已启用推荐主体';
  if ([...reason.trim()].length < 5) return '纠错原因至少填写 5 个字';
  return null;
}
