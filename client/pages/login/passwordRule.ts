export const PASSWORD_RULE_WARNING = '密码需为 8-72 字节，并同时包含大写字母、小写字母和数字';

/** At least 8 characters, at most 72 UTF-8 bytes, with a-z, A-Z and 0-9 each present. */
export function passwordMeetsRule(password: string): boolean {
  if ([...password].length < 8) return false;
  if (new TextEncoder().encode(password).length > 72) return false;
  return /[a-z]/.test(password) && /[A-Z]/.test(password) && /[0-9]/.test(password);
}
