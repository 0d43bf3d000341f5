import { describe, expect, it } from 'vitest';
import { KNOWN_DICTIONARY_CODES } from '@/core/dictionaries';
import { DOMAINS, readCatalogue, seedSettings, type FieldRule } from './catalogue';
import { presentation } from './units';
import { validateDomain } from './validation';

const fields = DOMAINS.flatMap((domain) =>
  domain.sections.flatMap((section) =>
    section.keys.map((key) => ({ key, field: domain.fields[key]! })),
  ),
);
const tally = (values: readonly string[]) =>
  values.reduce<Record<string, number>>((acc, v) => ({ ...acc, [v]: (acc[v] ?? 0) + 1 }), {});

function dictionaryCodes(rule: FieldRule): string[] {
  if (rule.type === 'object-array') return Object.values(rule.fields).flatMap(dictionaryCodes);
  return 'dictionaryCode' in rule && rule.dictionaryCode ? [rule.dictionaryCode] : [];
}

describe('configuration catalogue', () => {
  it('lists the eleven domains in schema order with their structure versions', () => {
    expect(DOMAINS.map((d) => [d.code, d.schemaVersion])).toEqual([
      ['INFRASTRUCTURE', 4],
      ['CONTENT_RISK', 1],
      ['CATALOG', 3],
      ['SECURITY_ACCOUNT', 7],
      ['REFERRAL_MARKETING', 2],
      ['PAYMENT_SETTLEMENT', 4],
      ['FILE_NOTIFICATION', 3],
      ['ORDER_FULFILLMENT', 3],
      ['SERVICE_PROVIDER_REVIEW', 3],
      ['OPERATIONS_GOVERNANCE', 1],
      ['COMMUNICATION_SUPPORT', 6],
    ]);
  });

  it('holds 44 sections and 197 fields, spread over the domains', () => {
    expect(DOMAINS.map((d) => d.sections.length)).toEqual([3, 2, 2, 8, 3, 5, 5, 5, 4, 4, 3]);
    expect(DOMAINS.map((d) => Object.keys(d.fields).length)).toEqual([
      10, 4, 7, 29, 12, 26, 23, 33, 23, 15, 15,
    ]);
    expect(fields).toHaveLength(197);
  });

  it('counts effects, rule types and unit presentations', () => {
    expect(tally(fields.map((f) => f.field.effect))).toEqual({
      RUNTIME: 130,
      FIXED: 53,
      CONFIG_ONLY: 9,
      READINESS_ONLY: 4,
      CONTROL_ONLY: 1,
    });
    expect(tally(fields.map((f) => f.field.rule.type))).toEqual({
      boolean: 69,
      integer: 85,
      money: 9,
      decimal: 1,
      enum: 17,
      string: 5,
      'integer-array': 2,
      'string-array': 7,
      'object-array': 2,
    });
    const withUnits = fields.filter(
      ({ key, field }) =>
        ['integer', 'money', 'integer-array'].includes(field.rule.type) && presentation(key),
    );
    expect(withUnits).toHaveLength(65);
    const endings = [
      'MinutesBefore',
      'Bytes',
      'Minor',
      'Bps',
      'Seconds',
      'Minutes',
      'Hours',
      'Days',
      'Years',
    ];
    expect(
      tally(withUnits.map(({ key }) => endings.find((ending) => key.endsWith(ending))!)),
    ).toEqual({
      Bytes: 3,
      Minor: 6,
      Bps: 4,
      MinutesBefore: 5,
      Seconds: 10,
      Minutes: 15,
      Hours: 9,
      Days: 9,
      Years: 4,
    });
  });

  it('names only known dictionaries', () => {
    const codes = fields.flatMap(({ field }) => dictionaryCodes(field.rule));
    expect(codes.length).toBeGreaterThan(0);
    expect(codes.filter((code) => !KNOWN_DICTIONARY_CODES.includes(code))).toEqual([]);
  });

  it.each(DOMAINS.map((d) => [d.code, d] as const))('seeds %s with valid values', (code, d) => {
    expect(validateDomain(code, seedSettings(d))).toEqual({});
  });

  it('refuses a malformed catalogue', () => {
    const domain = structuredClone(DOMAINS[0]!);
    const broken = { ...domain, fields: { ...domain.fields, extra: domain.fields.smsProvider } };
    expect(() => readCatalogue({ domains: [broken] })).toThrow();
    expect(() => readCatalogue({ domains: [{ ...domain, schemaVersion: '4' }] })).toThrow();
  });
});
