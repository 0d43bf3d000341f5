// The checks an override text and its reason pass before they are sent; the server runs the
// same checks (contract/error-message-cases.json holds the cases both sides run).

const VARIABLE = /\{\{([A-Za-z][A-Za-z0-9]*)\}\}/g;

const TECHNICAL: readonly RegExp[] = [
  /\b(sql|sqlstate|select|insert|update|delete|constraint|exception|stack|trace|repository|database|postgres|mysql|redis|undefined|null|nan|payload|field|status|decision|operationid|idempotency|outbox)\b/i,
  /\b[a-z]+[A-Z][A-Za-z0-9]*\b/,
  /\b[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]*\b/,
  /\b[A-Z][A-Z0-9_]{2,}\b/,
  /\b[a-z0-9]+_[a-z0-9_]*\b/,
  /\b[a-z][a-z0-9]*(\.[a-z][a-z0-9]*)+\b/,
  /\/(srv|app|home|users|var|etc|tmp)\//i,
];

/** The names used as "{{name}}", in order of first use, each once. */
export function templateVariables(text: string): string[] {
  const names: string[] = [];
  for (const match of text.matchAll(VARIABLE)) {
    const name = match[1]!;
    if (!names.includes(name)) names.push(name);
  }
  return names;
}

/** The first problem of an override text (trimmed before the checks), or null. */
export function overrideProblem(
  raw: string,
  allowed: readonly string[],
  required: readonly string[],
): string | null {
  const text = raw.trim();
  const points = [...text];
  if (points.length < 2 || points.length > 300) return '覆盖文案需为 2～300 字';
  if (!points.some((c) => c.codePointAt(0)! >= 0x3400 && c.codePointAt(0)! <= 0x9fff)) {
    return '覆盖文案必须包含自然语言中文';
  }
  if (
    points.some((c) => {
      const code = c.codePointAt(0)!;
      return code < 32 || code === 127 || c === '<' || c === '>';
    })
  ) {
    return '覆盖文案不能包含换行、控制字符或 HTML 标签';
  }
  const used = templateVariables(text);
  const notAllowed = used.filter((name) => !allowed.includes(name));
  if (notAllowed.length > 0) return `存在未允许的模板变量：${notAllowed.join('、')}`;
  const missing = required.filter((name) => !used.includes(name));
  if (missing.length > 0) return `必须保留模板变量：${missing.join('、')}`;
  const sample = text.replace(VARIABLE, '示例值');
  if (TECHNICAL.some((pattern) => pattern.test(sample))) {
    return '覆盖文案不能包含错误码、内部字段名、路径或技术词';
  }
  return null;
}

/** The reason of an override or a reset: 5 to 3000 characters once trimmed. */
export function changeReasonProblem(reason: string): string | null {
  const length = [...reason.trim()].length;
  return length < 5 || length > 3000 ? '变更原因需为 5～3000 字' : null;
}
