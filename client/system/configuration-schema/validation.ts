// Field and cross-field checks of a domain's settings. The development server runs the same
// checks on every save (contract/configuration-cases.json holds the cases both must agree on).
import { domainSchema, type FieldRule, type JsonValue, type ScalarRule } from './catalogue';
import { fieldPresentation, rangeText } from './units';

const MONEY_TEXT = /^(0|[1-9]\d*)$/;

const json = (value: unknown) => JSON.stringify(value);
const hasRepeats = (items: readonly unknown[]) => new Set(items.map(json)).size !== items.length;
const isRow = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function decimalPlaces(value: number): number {
  const [mantissa = '', exponent] = String(value).split('e');
  const fraction = mantissa.split('.')[1]?.length ?? 0;
  return Math.max(0, fraction - Number(exponent ?? 0));
}

function scalarMessage(value: unknown, rule: ScalarRule): string | null {
  switch (rule.type) {
    case 'boolean':
      return typeof value === 'boolean' ? null : '必须选择开启或关闭';
    case 'integer':
      return Number.isSafeInteger(value) &&
        (value as number) >= rule.min &&
        (value as number) <= rule.max
        ? null
        : `请输入 ${rule.min}-${rule.max} 的整数`;
    case 'decimal':
      return typeof value === 'number' &&
        Number.isFinite(value) &&
        value >= rule.min &&
        value <= rule.max &&
        decimalPlaces(value) <= rule.precision
        ? null
        : `请输入 ${rule.min}-${rule.max}，最多 ${rule.precision} 位小数`;
    case 'money': {
      if (typeof value !== 'string' || !MONEY_TEXT.test(value)) {
        return '请输入非负整数分，不要输入小数点';
      }
      const amount = BigInt(value);
      const tooHigh = rule.max !== undefined && amount > BigInt(rule.max);
      return amount < BigInt(rule.min) || tooHigh
        ? `金额范围为 ${rule.min}-${rule.max ?? '不限'} 分`
        : null;
    }
    case 'enum':
      return typeof value === 'string' && rule.values.includes(value) ? null : '请选择允许的枚举值';
    case 'string': {
      if (rule.nullable && (value === null || value === '')) return null;
      if (typeof value !== 'string') return '请输入文本';
      const trimmed = value.trim();
      const length = [...trimmed].length;
      if (length < rule.min || length > rule.max) {
        return `文本长度必须为 ${rule.min}-${rule.max} 个字符`;
      }
      if (rule.pattern !== undefined && !new RegExp(rule.pattern).test(trimmed)) {
        return '文本格式不符合后端规则';
      }
      return null;
    }
  }
}

function plainMessage(value: unknown, rule: FieldRule): string | null {
  switch (rule.type) {
    case 'integer-array': {
      if (!Array.isArray(value) || value.length < rule.minItems || value.length > rule.maxItems) {
        return `必须配置 ${rule.minItems}-${rule.maxItems} 项`;
      }
      const outside = value.some(
        (item) => !Number.isSafeInteger(item) || item < rule.itemMin || item > rule.itemMax,
      );
      if (outside) return `每项必须是 ${rule.itemMin}-${rule.itemMax} 的整数`;
      return rule.unique && hasRepeats(value) ? '不能包含重复值' : null;
    }
    case 'string-array': {
      const wellFormed =
        Array.isArray(value) &&
        value.length <= rule.max &&
        value.every((item) => typeof item === 'string' && item.trim() !== '');
      if (!wellFormed) return `最多配置 ${rule.max} 个非空文本项`;
      if (hasRepeats(value)) return '不能包含重复值';
      const allowed = rule.values;
      if (allowed && value.some((item) => !allowed.includes(item as string))) {
        return '包含后端不允许的选项';
      }
      return null;
    }
    case 'object-array': {
      if (!Array.isArray(value) || value.length < rule.minItems || value.length > rule.maxItems) {
        return `必须配置 ${rule.minItems}-${rule.maxItems} 行`;
      }
      const by = rule.uniqueBy;
      if (by !== undefined && hasRepeats(value.filter(isRow).map((row) => row[by]))) {
        return `${by} 不能重复`;
      }
      for (const [index, row] of value.entries()) {
        if (!isRow(row)) return `第 ${index + 1} 行格式不正确`;
        for (const [name, subRule] of Object.entries(rule.fields)) {
          const message = scalarMessage(row[name], subRule);
          if (message !== null) return `第 ${index + 1} 行 ${name}：${message}`;
        }
      }
      return null;
    }
    default:
      return scalarMessage(value, rule);
  }
}

/** The first failure of a value against its rule, in the order the rules are listed, or null. */
export function validateField(key: string, value: unknown, rule: FieldRule): string | null {
  const message = plainMessage(value, rule);
  if (message === null) return null;
  if (rule.type === 'integer' || rule.type === 'money') {
    const p = fieldPresentation(key, value, rule.max);
    const range = p ? rangeText(p, rule.min, rule.max) : null;
    return range === null ? message : `请输入允许范围内的值：${range}`;
  }
  if (rule.type === 'integer-array') {
    const countValid =
      Array.isArray(value) && value.length >= rule.minItems && value.length <= rule.maxItems;
    const p = countValid ? fieldPresentation(key, value, rule.itemMax) : null;
    const range = p ? rangeText(p, rule.itemMin, rule.itemMax) : null;
    if (range === null) return message;
    return `每项都必须在允许范围内：${range}${rule.unique ? '，且不能重复' : ''}`;
  }
  return message;
}

type CrossRule = (settings: Readonly<Record<string, unknown>>) => Record<string, string>;

const NONE: Record<string, string> = {};

const num = (value: unknown): number | null => (typeof value === 'number' ? value : null);
const numbers = (value: unknown): number[] =>
  Array.isArray(value) ? value.filter((v): v is number => typeof v === 'number') : [];

/** `reminder` must come before `timeout` (× factor, in minutes); an emptied input never fires. */
function reminderBefore(reminder: string, timeout: string, factor = 1): CrossRule {
  return (s) => {
    const before = num(s[reminder]);
    const limit = num(s[timeout]);
    if (before === null || limit === null || before < limit * factor) return NONE;
    return { [reminder]: '提醒时间必须早于对应超时时间' };
  };
}

const LEVELS = ['BRONZE', 'SILVER', 'GOLD', 'PLATINUM', 'DIAMOND'];
const DUAL_APPROVAL_REQUIRED = ['WITHDRAWAL', 'REFUND', 'ADJUSTMENT', 'FUND_TRANSFER'];

const CROSS_RULES: Readonly<Record<string, readonly CrossRule[]>> = {
  SECURITY_ACCOUNT: [
    (s) =>
      s.ownerSelfRegistrationEnabled === true &&
      s.ownerAccountPasswordRegistrationEnabled === false &&
      s.ownerPhoneRegistrationEnabled === false
        ? { ownerSelfRegistrationEnabled: '开启自助注册时，账号密码或手机号注册必须至少启用一种' }
        : NONE,
  ],
  PAYMENT_SETTLEMENT: [
    (s) => {
      const auto = s.withdrawalAutoApprovalThresholdMinor;
      const dual = s.dualApprovalThresholdMinor;
      if (typeof auto !== 'string' || typeof dual !== 'string') return NONE;
      if (!MONEY_TEXT.test(auto) || !MONEY_TEXT.test(dual) || BigInt(auto) < BigInt(dual)) {
        return NONE;
      }
      return {
        withdrawalAutoApprovalThresholdMinor: '自动审批阈值必须低于双人复核阈值',
        dualApprovalThresholdMinor: '双人复核阈值必须高于自动审批阈值',
      };
    },
    (s) => {
      const operations = s.dualApprovalOperations;
      if (!Array.isArray(operations)) return NONE;
      return DUAL_APPROVAL_REQUIRED.every((op) => operations.includes(op))
        ? NONE
        : { dualApprovalOperations: '提现、退款、调账和资金划转必须全部纳入双人复核' };
    },
  ],
  ORDER_FULFILLMENT: [
    (s) => {
      const hours = num(s.ownerAcceptanceTimeoutHours);
      if (hours === null) return NONE;
      return numbers(s.ownerAcceptanceReminderMinutesBefore).some((m) => m >= hours * 60)
        ? { ownerAcceptanceReminderMinutesBefore: '所有提醒节点都必须早于老板验收超时' }
        : NONE;
    },
    reminderBefore('pendingPaymentReminderMinutesBefore', 'pendingPaymentTimeoutMinutes'),
    reminderBefore(
      'serviceProviderChangeReminderMinutesBefore',
      'serviceProviderChangeRequestHours',
      60,
    ),
    reminderBefore('quoteReminderMinutesBefore', 'quoteExpiryMinutes'),
    reminderBefore('platformReviewReminderMinutesBefore', 'platformReviewTimeoutMinutes'),
    (s) => {
      const points = s.progressOverdueReminderMinutes;
      if (!Array.isArray(points)) return NONE;
      const increasing = points.every((m, i) => {
        const previous: unknown = i === 0 ? null : points[i - 1];
        return typeof m !== 'number' || typeof previous !== 'number' || m > previous;
      });
      return increasing ? NONE : { progressOverdueReminderMinutes: '提醒节点必须严格递增' };
    },
  ],
  SERVICE_PROVIDER_REVIEW: [
    (s) =>
      s.growthAutoLevelEnabled === true && s.serviceProviderLevelManualOnly === true
        ? { growthAutoLevelEnabled: '自动升降级与仅人工维护等级不能同时启用' }
        : NONE,
    (s) => {
      const rows = s.levelThresholds;
      if (!Array.isArray(rows)) return NONE;
      const levels = rows.map((row) => (isRow(row) ? row.level : undefined));
      const points = rows.map((row) => (isRow(row) ? num(row.minPoints) : null));
      const inOrder = json(levels) === json(LEVELS);
      const startsAtZero = points[0] === null || points[0] === 0;
      const increasing = points.every((p, i) => {
        const previous = i === 0 ? null : points[i - 1];
        return p === null || previous === null || previous === undefined || p > previous;
      });
      return inOrder && startsAtZero && increasing
        ? NONE
        : { levelThresholds: '等级必须按青铜、白银、黄金、铂金、钻石排列，从 0 分开始且严格递增' };
    },
  ],
  FILE_NOTIFICATION: [
    (s) => {
      const minimum = num(s.completionMinimumImages);
      const maximum = num(s.maxImagesPerRecord);
      return minimum !== null && maximum !== null && minimum > maximum
        ? { completionMinimumImages: '完工最低图片数不能超过单条记录最大图片数' }
        : NONE;
    },
  ],
  OPERATIONS_GOVERNANCE: [
    (s) => {
      const payment = num(s.paymentOutboxMaximumAttempts);
      const plain = num(s.outboxMaximumAttempts);
      return payment !== null && plain !== null && payment < plain
        ? { paymentOutboxMaximumAttempts: '支付 Outbox 最大尝试次数不能少于普通 Outbox' }
        : NONE;
    },
  ],
};

/** Every field's failure, then the domain's cross-field rules over them; key → message. */
export function validateDomain(
  code: string,
  settings: Readonly<Record<string, unknown>>,
): Record<string, string> {
  const domain = domainSchema(code);
  if (!domain) return {};
  const errors: Record<string, string> = {};
  for (const section of domain.sections) {
    for (const key of section.keys) {
      const field = domain.fields[key];
      if (!field) continue;
      const message = validateField(key, settings[key], field.rule);
      if (message !== null) errors[key] = message;
    }
  }
  for (const rule of CROSS_RULES[code] ?? []) Object.assign(errors, rule(settings));
  return errors;
}

/** The working keys whose JSON differs from what was loaded, with their working values. */
export function changedKeys(
  loaded: Readonly<Record<string, unknown>>,
  working: Readonly<Record<string, JsonValue>>,
): Record<string, JsonValue> {
  const changes: Record<string, JsonValue> = {};
  for (const [key, value] of Object.entries(working)) {
    if (json(value) !== json(loaded[key])) changes[key] = value;
  }
  return changes;
}
