// The package editor's own price and rate rules, its checks and body, the card's displays,
// and the order-field rules.
import type { PackageField, PackageFieldType, ServicePackage } from './catalogTypes';
import { charCount, sortOrderOf } from './gameRules';

/** Yuan as typed → fen as decimal text: "0" or no leading zero, at most two decimals, > 0. */
export function parsePriceYuan(text: string): string | null {
  const match = /^(0|[1-9]\d*)(?:\.(\d{1,2}))?$/.exec(text.trim());
  if (!match) return null;
  const whole = BigInt(match[1]!);
  const fen = whole * 100n + BigInt((match[2] ?? '').padEnd(2, '0'));
  return fen > 0n ? fen.toString() : null;
}

/** Percent as typed → basis points: 1-3 digits, at most two decimals, at most 10000. */
export function parseRatePercent(text: string): number | null {
  const match = /^(\d{1,3})(?:\.(\d{1,2}))?$/.exec(text.trim());
  if (!match) return null;
  const bps = Number(match[1]) * 100 + Number((match[2] ?? '').padEnd(2, '0'));
  return bps <= 10000 ? bps : null;
}

/** Fen → yuan with exactly two decimals, for the form. */
export function priceFormText(priceMinor: string): string {
  const fen = BigInt(priceMinor || '0');
  return `${fen / 100n}.${(fen % 100n).toString().padStart(2, '0')}`;
}

/** Basis points → percent for the form: 1250 → "12.5", 1000 → "10". */
export function rateFormText(bps: number): string {
  return (bps / 100)
    .toFixed(2)
    .replace(/\.00$/, '')
    .replace(/(\.\d)0$/, '$1');
}

/** "¥" + grouped yuan + "." + two-digit fen. */
export function priceDisplay(priceMinor: string): string {
  const fen = BigInt(priceMinor || '0');
  const whole = (fen / 100n).toLocaleString('zh-CN');
  return `¥${whole}.${(fen % 100n).toString().padStart(2, '0')}`;
}

export function durationDisplay(minutes: number): string {
  if (minutes < 60) return `${minutes} 分钟`;
  const rest = minutes % 60;
  return `${Math.floor(minutes / 60)} 小时${rest ? ` ${rest} 分` : ''}`;
}

export function rateDisplay(bps: number): string {
  return bps % 100 === 0 ? `${bps / 100}%` : `${(bps / 100).toFixed(2)}%`;
}

/** Sold everywhere: no games, attributes or service types, by either list. */
export function isGeneralPurpose(p: ServicePackage): boolean {
  const none = (objects?: unknown[], ids?: string[]) =>
    (objects?.length ?? 0) === 0 && (ids?.length ?? 0) === 0;
  return (
    none(p.games, p.gameIds) &&
    none(p.attributes, p.attributeIds) &&
    none(p.serviceTypes, p.serviceTypeIds)
  );
}

export interface PackageForm {
  packageCode: string;
  name: string;
  coverFileId: string;
  summary: string;
  serviceContent: string;
  deliveryStandard: string;
  restrictionNote: string;
  ownerPreparation: string;
  price: string;
  duration: string;
  rate: string;
  sortOrder: string;
  allowDesignatedServiceProvider: boolean;
  gameIds: string[];
  attributeIds: string[];
  serviceTypeIds: string[];
}

export const NEW_PACKAGE_FORM: PackageForm = {
  packageCode: '',
  name: '',
  coverFileId: '',
  summary: '',
  serviceContent: '',
  deliveryStandard: '',
  restrictionNote: '',
  ownerPreparation: '',
  price: '',
  duration: '60',
  rate: '0',
  sortOrder: '0',
  allowDesignatedServiceProvider: true,
  gameIds: [],
  attributeIds: [],
  serviceTypeIds: [],
};

export function packageFormOf(p: ServicePackage): PackageForm {
  return {
    packageCode: p.packageCode,
    name: p.name,
    coverFileId: '',
    summary: p.summary ?? '',
    serviceContent: p.serviceContent,
    deliveryStandard: p.deliveryStandard,
    restrictionNote: p.restrictionNote ?? '',
    ownerPreparation: p.ownerPreparation ?? '',
    price: priceFormText(p.priceMinor),
    duration: String(p.estimatedDurationMinutes),
    rate: rateFormText(p.costDeductionRateBps),
    sortOrder: String(p.sortOrder),
    allowDesignatedServiceProvider: p.allowDesignatedServiceProvider,
    gameIds: p.gameIds ?? p.games?.map((g) => g.documentId) ?? [],
    attributeIds: p.attributeIds ?? p.attributes?.map((a) => a.documentId) ?? [],
    serviceTypeIds: p.serviceTypeIds ?? p.serviceTypes?.map((t) => t.documentId) ?? [],
  };
}

export interface PackageBody {
  allowDesignatedServiceProvider: boolean;
  costDeductionRateBps: number;
  deliveryStandard: string;
  estimatedDurationMinutes: number;
  name: string;
  packageCode: string;
  priceMinor: string;
  serviceContent: string;
  attributeIds: string[];
  gameIds: string[];
  serviceTypeIds: string[];
  sortOrder: number;
  coverFileId?: string;
  ownerPreparation: string | null;
  restrictionNote: string | null;
  summary: string | null;
  expectedConfigVersion?: number;
}

const orNull = (text: string) => (text.trim() === '' ? null : text.trim());

/** The body to send, or the first problem as the warning to show (nothing is sent then). */
export function checkPackageForm(
  form: PackageForm,
  editing: ServicePackage | null,
): { ok: true; body: PackageBody } | { ok: false; warning: string } {
  const fail = (warning: string) => ({ ok: false as const, warning });
  const code = form.packageCode.trim().toUpperCase();
  if (!/^[A-Z][A-Z0-9_-]{1,49}$/.test(code)) {
    return fail('套餐编码需以大写字母开头，仅含大写字母、数字、下划线和短横线，共 2-50 位');
  }
  const name = form.name.trim();
  if (charCount(name) < 1 || charCount(name) > 120) return fail('套餐名称需填写 1-120 个字');
  const cover = form.coverFileId.trim();
  if (cover.length > 64) return fail('封面文件 ID 不能超过 64 个字符');
  if (charCount(form.summary) > 500) return fail('套餐摘要不能超过 500 个字');
  const content = form.serviceContent.trim();
  if (charCount(content) < 1 || charCount(content) > 10000)
    return fail('服务内容需填写 1-10000 个字');
  const standard = form.deliveryStandard.trim();
  if (charCount(standard) < 1 || charCount(standard) > 10000) {
    return fail('交付标准需填写 1-10000 个字');
  }
  if (charCount(form.restrictionNote) > 5000) return fail('限制说明不能超过 5000 个字');
  if (charCount(form.ownerPreparation) > 5000) return fail('老板准备事项不能超过 5000 个字');
  const priceMinor = parsePriceYuan(form.price);
  if (priceMinor === null) return fail('请输入大于 0、最多两位小数的套餐售价（价格必填）');
  const duration = Number(form.duration);
  if (form.duration.trim() === '' || !Number.isInteger(duration) || duration < 1) {
    return fail('预计交付时长必须是大于 0 的整数分钟');
  }
  const rate = parseRatePercent(form.rate);
  if (rate === null) return fail('成本扣减比例需在 0%-100% 之间，最多两位小数');
  const sortOrder = sortOrderOf(form.sortOrder);
  if (sortOrder === null) return fail('排序值必须是大于等于 0 的整数');
  const body: PackageBody = {
    allowDesignatedServiceProvider: form.allowDesignatedServiceProvider,
    costDeductionRateBps: rate,
    deliveryStandard: standard,
    estimatedDurationMinutes: duration,
    name,
    packageCode: code,
    priceMinor,
    serviceContent: content,
    attributeIds: form.attributeIds,
    gameIds: form.gameIds,
    serviceTypeIds: form.serviceTypeIds,
    sortOrder,
    ownerPreparation: orNull(form.ownerPreparation),
    restrictionNote: orNull(form.restrictionNote),
    summary: orNull(form.summary),
  };
  if (cover !== '') body.coverFileId = cover;
  if (editing) body.expectedConfigVersion = editing.configVersion;
  return { ok: true, body };
}

export interface FieldForm {
  fieldKey: string;
  label: string;
  fieldType: PackageFieldType;
  required: boolean;
  sensitive: boolean;
  placeholder: string;
  helpText: string;
  optionsText: string;
}

export const NEW_FIELD_FORM: FieldForm = {
  fieldKey: '',
  label: '',
  fieldType: 'TEXT',
  required: false,
  sensitive: false,
  placeholder: '',
  helpText: '',
  optionsText: '',
};

export function fieldFormOf(field: PackageField): FieldForm {
  return {
    fieldKey: field.fieldKey,
    label: field.label,
    fieldType: field.fieldType,
    required: field.required,
    sensitive: field.sensitive,
    placeholder: field.placeholder ?? '',
    helpText: field.helpText ?? '',
    optionsText: field.options.map((o) => `${o.value}=${o.label}`).join('\n'),
  };
}

/** "value=label" lines; a line without a label is its own label. */
export function parseOptions(text: string): { value: string; label: string }[] {
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map((line) => {
      const at = line.indexOf('=');
      const value = (at < 0 ? line : line.slice(0, at)).trim();
      const label = at < 0 ? '' : line.slice(at + 1).trim();
      return { value, label: label || value };
    });
}

export interface FieldBody {
  fieldKey: string;
  label: string;
  fieldType: PackageFieldType;
  required: boolean;
  sensitive: boolean;
  placeholder: string | null;
  helpText: string | null;
  options: { value: string; label: string }[];
  validationRules: unknown;
  sortOrder: number;
}

export function checkFieldForm(
  form: FieldForm,
  editing: PackageField | null,
  fieldCount: number,
): { ok: true; body: FieldBody } | { ok: false; error: string } {
  const fieldKey = form.fieldKey.trim();
  const label = form.label.trim();
  if (fieldKey === '' || label === '') return { ok: false, error: '请填写字段键和字段名称' };
  if (form.fieldType === 'PASSWORD' && !form.sensitive) {
    return { ok: false, error: '密码字段必须标记为敏感信息' };
  }
  const options = parseOptions(form.optionsText);
  if (form.fieldType === 'SINGLE_SELECT' && options.length === 0) {
    return { ok: false, error: '单选字段至少需要一个选项' };
  }
  if (new Set(options.map((o) => o.value)).size !== options.length) {
    return { ok: false, error: '单选项 value 不能重复' };
  }
  return {
    ok: true,
    body: {
      fieldKey,
      label,
      fieldType: form.fieldType,
      required: form.required,
      sensitive: form.sensitive,
      placeholder: orNull(form.placeholder),
      helpText: orNull(form.helpText),
      options: form.fieldType === 'SINGLE_SELECT' ? options : [],
      validationRules: editing ? editing.validationRules : {},
      sortOrder: editing ? editing.sortOrder : fieldCount,
    },
  };
}

/** The reorder body after moving field `index` by `step`, or null when it cannot move. */
export function reorderBody(
  fields: readonly PackageField[],
  index: number,
  step: -1 | 1,
): { items: { fieldId: string; sortOrder: number }[] } | null {
  const other = index + step;
  if (other < 0 || other >= fields.length) return null;
  if (fields.some((field) => !field.documentId)) return null;
  const order = [...fields];
  [order[index], order[other]] = [order[other]!, order[index]!];
  return { items: order.map((field, sortOrder) => ({ fieldId: field.documentId!, sortOrder })) };
}
