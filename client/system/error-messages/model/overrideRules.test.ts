import { describe, expect, it } from 'vitest';
import cases from '@contract/error-message-cases.json';
import { changeReasonProblem, overrideProblem, templateVariables } from './overrideRules';

describe('override text rules (the cases the server runs too)', () => {
  it.each(cases.override.map((c) => [c.name, c] as const))('%s', (_, c) => {
    expect(overrideProblem(c.text, c.allowed, c.required)).toBe(c.problem);
  });

  it.each(cases.reason.map((c) => [c.name, c] as const))('reason: %s', (_, c) => {
    const reason = c.reason.startsWith('@') ? 'x'.repeat(Number(c.reason.slice(1))) : c.reason;
    expect(changeReasonProblem(reason)).toBe(c.problem);
  });

  it('lists each variable once, in order of use', () => {
    expect(templateVariables('{{b}}{{a}}{{b}} {{ c }}')).toEqual(['b', 'a']);
  });
});
