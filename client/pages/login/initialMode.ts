export type LoginMode =
  | 'login'
  | 'forgot-password'
  | 'reset-password'
  | 'first-admin'
  | 'invitation-token'
  | 'invitation-register';

export interface InitialForm {
  mode: LoginMode;
  resetToken: string;
  invitationToken: string;
}

/** The mode the window opens in, from the query after the first "?" of the part after "#". */
export function initialForm(hash: string): InitialForm {
  const route = hash.startsWith('#') ? hash.slice(1) : hash;
  const at = route.indexOf('?');
  const query = new URLSearchParams(at >= 0 ? route.slice(at + 1) : '');
  const resetToken = query.get('resetPasswordToken') ?? '';
  if (resetToken) return { mode: 'reset-password', resetToken, invitationToken: '' };
  const invitationToken = query.get('registrationToken') ?? '';
  if (invitationToken) return { mode: 'invitation-token', resetToken: '', invitationToken };
  return { mode: 'login', resetToken: '', invitationToken: '' };
}
