// The configuration schema both sides read: domains in schema order, their sections and fields.
import raw from '@contract/configuration-catalogue.json';

export type JsonValue =
  null | boolean | number | string | readonly JsonValue[] | { readonly [key: string]: JsonValue };

export type Settings = Readonly<Record<string, JsonValue>>;

export type ScalarRule =
  | { type: 'boolean' }
  | { type: 'integer'; min: number; max: number }
  | { type: 'decimal'; min: number; max: number; precision: number }
  | { type: 'money'; min: string; max?: string }
  | { type: 'enum'; values: readonly string[]; dictionaryCode?: string }
  | {
      type: 'string';
      min: number;
      max: number;
      nullable: boolean;
      pattern?: string;
    };

export type FieldRule =
  | ScalarRule
  | {
      type: 'integer-array';
      minItems: number;
      maxItems: number;
      itemMin: number;
      itemMax: number;
      unique: boolean;
    }
  | { type: 'string-array'; max: number; values?: readonly string[]; dictionaryCode?: string }
  | {
      type: 'object-array';
      minItems: number;
      maxItems: number;
      fields: Readonly<Record<string, ScalarRule>>;
      uniqueBy?: string;
    };

export const EFFECTS = [
  'RUNTIME',
  'FIXED',
  'CONFIG_ONLY',
  'READINESS_ONLY',
  'CONTROL_ONLY',
] as const;
export type Effect = (typeof EFFECTS)[number];

export interface FieldSchema {
  label: string;
  rule: FieldRule;
  effect: Effect;
  /** The development server's demo value. */
  seed: JsonValue;
}

export interface SectionSchema {
  title: string;
  note: string;
  keys: readonly string[];
}

export interface DomainSchema {
  code: string;
  name: string;
  schemaVersion: number;
  /** Shown after "生效边界：". */
  impact: string;
  sections: readonly SectionSchema[];
  fields: Readonly<Record<string, FieldSchema>>;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const isWhole = (value: unknown): value is number => Number.isSafeInteger(value);
const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every(isText);
const optional = (value: unknown, check: (v: unknown) => boolean) =>
  value === undefined || check(value);

function isScalarRule(rule: unknown): rule is ScalarRule {
  if (!isRecord(rule)) return false;
  switch (rule.type) {
    case 'boolean':
      return true;
    case 'integer':
      return isWhole(rule.min) && isWhole(rule.max);
    case 'decimal':
      return (
        typeof rule.min === 'number' && typeof rule.max === 'number' && isWhole(rule.precision)
      );
    case 'money':
      return isText(rule.min) && optional(rule.max, isText);
    case 'enum':
      return isTextList(rule.values) && optional(rule.dictionaryCode, isText);
    case 'string':
      return (
        isWhole(rule.min) &&
        isWhole(rule.max) &&
        typeof rule.nullable === 'boolean' &&
        optional(rule.pattern, isText)
      );
    default:
      return false;
  }
}

export function isFieldRule(rule: unknown): rule is FieldRule {
  if (isScalarRule(rule)) return true;
  if (!isRecord(rule)) return false;
  switch (rule.type) {
    case 'integer-array':
      return (
        isWhole(rule.minItems) &&
        isWhole(rule.maxItems) &&
        isWhole(rule.itemMin) &&
        isWhole(rule.itemMax) &&
        typeof rule.unique === 'boolean'
      );
    case 'string-array':
      return (
        isWhole(rule.max) &&
        optional(rule.values, isTextList) &&
        optional(rule.dictionaryCode, isText)
      );
    case 'object-array':
      return (
        isWhole(rule.minItems) &&
        isWhole(rule.maxItems) &&
        isRecord(rule.fields) &&
        Object.values(rule.fields).every(isScalarRule) &&
        optional(rule.uniqueBy, isText)
      );
    default:
      return false;
  }
}

function isField(value: unknown): value is FieldSchema {
  return (
    isRecord(value) &&
    isText(value.label) &&
    isFieldRule(value.rule) &&
    (EFFECTS as readonly unknown[]).includes(value.effect) &&
    'seed' in value
  );
}

function isDomain(value: unknown): value is DomainSchema {
  if (!isRecord(value) || !isText(value.code) || !isText(value.name)) return false;
  if (!isWhole(value.schemaVersion) || !isText(value.impact)) return false;
  const { sections, fields } = value;
  if (!Array.isArray(sections) || !isRecord(fields)) return false;
  const listed = new Set<string>();
  for (const section of sections) {
    if (!isRecord(section) || !isText(section.title) || !isText(section.note)) return false;
    if (!isTextList(section.keys)) return false;
    for (const key of section.keys) listed.add(key);
  }
  const keys = Object.keys(fields);
  return (
    keys.length === listed.size && keys.every((key) => listed.has(key) && isField(fields[key]))
  );
}

/** The catalogue file, checked: a malformed entry fails at load rather than on a screen. */
export function readCatalogue(value: unknown): readonly DomainSchema[] {
  if (!isRecord(value) || !Array.isArray(value.domains) || !value.domains.every(isDomain)) {
    throw new Error('configuration catalogue is malformed');
  }
  return value.domains;
}

/** Every domain, in schema order. */
export const DOMAINS: readonly DomainSchema[] = readCatalogue(raw);

const BY_CODE = new Map(DOMAINS.map((domain) => [domain.code, domain]));

export function domainSchema(code: string): DomainSchema | undefined {
  return BY_CODE.get(code);
}

/** A domain's settings as the development server seeds them. */
export function seedSettings(domain: DomainSchema): Record<string, JsonValue> {
  return Object.fromEntries(Object.entries(domain.fields).map(([key, f]) => [key, f.seed]));
}
