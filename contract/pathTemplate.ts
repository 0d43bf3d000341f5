// Path templates of the Admin API: "/esports/v1/orders/{orderId}/assign".
// A parameter always fills one whole segment.

export type PathSegment =
  | { readonly kind: 'literal'; readonly text: string }
  | { readonly kind: 'parameter'; readonly name: string };

const PARAMETER_NAME = /^[A-Za-z][A-Za-z0-9_]*$/;
const LITERAL_SEGMENT = /^[A-Za-z0-9_.-]+$/;

/** Splits a template into its segments; throws on a malformed template. */
export function parsePathTemplate(template: string): PathSegment[] {
  if (!template.startsWith('/') || template.startsWith('//')) {
    throw new Error(`Path template must begin with a single "/": ${JSON.stringify(template)}`);
  }
  const seen = new Set<string>();
  return template
    .slice(1)
    .split('/')
    .map((part): PathSegment => {
      if (part.startsWith('{') && part.endsWith('}')) {
        const name = part.slice(1, -1);
        if (!PARAMETER_NAME.test(name)) {
          throw new Error(`Bad parameter ${JSON.stringify(part)} in ${JSON.stringify(template)}`);
        }
        if (seen.has(name)) {
          throw new Error(`Parameter "${name}" appears twice in ${JSON.stringify(template)}`);
        }
        seen.add(name);
        return { kind: 'parameter', name };
      }
      if (!LITERAL_SEGMENT.test(part)) {
        throw new Error(`Bad segment ${JSON.stringify(part)} in ${JSON.stringify(template)}`);
      }
      return { kind: 'literal', text: part };
    });
}

/** Names of the template's parameters, in path order. */
export function pathParameterNames(template: string): string[] {
  return parsePathTemplate(template).flatMap((segment) =>
    segment.kind === 'parameter' ? [segment.name] : [],
  );
}

/**
 * The template with every parameter written as "{}": two operations of one
 * method whose shapes are equal could not be told apart by a router.
 */
export function pathShape(template: string): string {
  return (
    '/' +
    parsePathTemplate(template)
      .map((segment) => (segment.kind === 'parameter' ? '{}' : segment.text))
      .join('/')
  );
}
