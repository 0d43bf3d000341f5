// Everything the sign-in window does, apart from drawing it: modes, phases, the remembered
// accounts, the form submissions and the hand-over to the main window.
import { isApiError } from '@/core/api/errors';
import type { Host, RememberedAccount } from '@/core/host';
import type { AccountOperations, RegistrationInfo } from '@/core/session/accountOperations';
import type { AdminSession, SessionStore } from '@/core/session/sessionStore';
import type { LoginMode } from './initialMode';
import { PASSWORD_RULE_WARNING, passwordMeetsRule } from './passwordRule';
import {
  readRememberedAccounts,
  rememberAccountFirst,
  writeRememberedAccounts,
} from './rememberedAccountList';

export type { LoginMode } from './initialMode';
export type LoginPhase =
  'checking-session' | 'idle' | 'authenticating' | 'loading-resources' | 'load-error';

export interface LoadError {
  message: string;
  retry: 'session' | 'resources';
}

export interface LoginState {
  mode: LoginMode;
  phase: LoginPhase;
  busy: boolean;
  account: string;
  password: string;
  remember: boolean;
  showSecrets: boolean;
  remembered: RememberedAccount[];
  invitation: RegistrationInfo | null;
  firstname: string;
  lastname: string;
  newPassword: string;
  repeatPassword: string;
  resetToken: string;
  invitationToken: string;
  loadError: LoadError | null;
  resetMailSent: boolean;
}

export type TextField =
  'firstname' | 'lastname' | 'newPassword' | 'repeatPassword' | 'resetToken' | 'invitationToken';

export interface LoginNotifier {
  success(text: string): void;
  warning(text: string): void;
  error(text: string): void;
}

export interface LoginDeps {
  host: Pick<Host, 'invoke'>;
  apiBaseUrl: string;
  accounts: Pick<
    AccountOperations,
    | 'signIn'
    | 'registrationInfo'
    | 'registerInvitation'
    | 'registerFirstAdmin'
    | 'forgotPassword'
    | 'resetPassword'
    | 'restoreSession'
    | 'signOut'
  >;
  sessions: SessionStore;
  handOff(session: AdminSession, signal: AbortSignal): Promise<void>;
  /** Resets the permission store and empties the read cache. */
  forgetResources(): void;
  notify: LoginNotifier;
  storage?: Storage;
}

export const SESSION_INVALID_TEXT = '登录状态已失效，请重新登录';
const RESOURCES_FALLBACK = '无法加载系统资源，请稍后重试';

/** The ApiError's text, else the fixed text of the form. */
function formMessage(error: unknown, fallback: string): string {
  return isApiError(error) && error.message ? error.message : fallback;
}

/** Any error's own text, else the fixed text. */
function anyMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

const isSessionRefusal = (error: unknown) =>
  isApiError(error) && (error.status === 400 || error.status === 401);

export function emptyLoginState(mode: LoginMode = 'login'): LoginState {
  return {
    mode,
    phase: 'checking-session',
    busy: false,
    account: '',
    password: '',
    remember: false,
    showSecrets: false,
    remembered: [],
    invitation: null,
    firstname: '',
    lastname: '',
    newPassword: '',
    repeatPassword: '',
    resetToken: '',
    invitationToken: '',
    loadError: null,
    resetMailSent: false,
  };
}

export class LoginController {
  private state: LoginState;
  private readonly listeners = new Set<() => void>();
  private fillCounter = 0;
  private pending = new AbortController();
  private pendingSession: AdminSession | null = null;

  constructor(
    private readonly deps: LoginDeps,
    initial: Partial<LoginState> = {},
  ) {
    this.state = { ...emptyLoginState(), ...initial };
  }

  getState = (): LoginState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private set(patch: Partial<LoginState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private get storage(): Storage {
    return this.deps.storage ?? localStorage;
  }

  private cancelPending(): AbortSignal {
    this.pending.abort();
    this.pending = new AbortController();
    return this.pending.signal;
  }

  // Opening ---------------------------------------------------------------------------------

  /** Opening the window: fill remembered accounts and look for an existing session. */
  open(): void {
    void this.fillRemembered();
    void this.checkSession();
  }

  async checkSession(): Promise<void> {
    const signal = this.cancelPending();
    this.set({ phase: 'checking-session', loadError: null });
    let session: AdminSession;
    try {
      session = await this.deps.accounts.restoreSession();
    } catch (error) {
      if (signal.aborted) return;
      this.deps.sessions.clear(false);
      this.pendingSession = null;
      if (isSessionRefusal(error)) this.set({ phase: 'idle' });
      else
        this.set({
          phase: 'load-error',
          loadError: { message: anyMessage(error, RESOURCES_FALLBACK), retry: 'session' },
        });
      return;
    }
    if (signal.aborted) return;
    await this.runHandoff(session, signal);
  }

  // Remembered accounts ---------------------------------------------------------------------

  async fillRemembered(): Promise<void> {
    const counter = ++this.fillCounter;
    this.set({ remembered: [], account: '', password: '', remember: false, showSecrets: false });
    const { host, apiBaseUrl, notify } = this.deps;
    try {
      const list = await host.invoke('list_remembered_accounts', {
        apiBaseUrl,
        accounts: readRememberedAccounts(apiBaseUrl, this.storage),
      });
      if (counter !== this.fillCounter) return;
      writeRememberedAccounts(
        apiBaseUrl,
        list.map((entry) => entry.account),
        this.storage,
      );
      this.set({ remembered: list });
      const chosen = list.find((entry) => !entry.expired) ?? list[0];
      if (!chosen) return;
      this.set({ account: chosen.account, password: '' });
      if (chosen.expired) {
        notify.warning(expiredText(chosen.account));
        return;
      }
      const saved = await host.invoke('read_remembered_login', {
        apiBaseUrl,
        account: chosen.account,
      });
      if (counter !== this.fillCounter) return;
      if (!saved) {
        this.markExpired(chosen.account);
        notify.warning(expiredText(chosen.account));
        return;
      }
      this.set({ password: saved.password, remember: true });
    } catch {
      if (counter !== this.fillCounter) return;
      this.set({ remembered: [], account: '', password: '', remember: false });
      notify.warning('无法读取系统保存的登录信息，请手动输入');
    }
  }

  async pickAccount(entry: RememberedAccount): Promise<void> {
    const counter = ++this.fillCounter;
    this.set({ account: entry.account, password: '', remember: false, showSecrets: false });
    const { host, apiBaseUrl, notify } = this.deps;
    if (entry.expired) {
      notify.warning(expiredText(entry.account));
      return;
    }
    try {
      const saved = await host.invoke('read_remembered_login', {
        apiBaseUrl,
        account: entry.account,
      });
      if (counter !== this.fillCounter) return;
      if (!saved) {
        this.markExpired(entry.account);
        notify.warning(expiredText(entry.account));
        return;
      }
      this.set({ password: saved.password, remember: true });
    } catch {
      if (counter !== this.fillCounter) return;
      notify.warning('无法读取该账号保存的密码，请手动输入');
    }
  }

  private markExpired(account: string): void {
    this.set({
      remembered: this.state.remembered.map((entry) =>
        entry.account === account ? { ...entry, expired: true } : entry,
      ),
    });
  }

  // Editing ---------------------------------------------------------------------------------

  editAccount(text: string): void {
    this.fillCounter += 1;
    this.set({ account: text, password: '', remember: false });
  }

  editPassword(text: string): void {
    this.fillCounter += 1;
    this.set({ password: text });
  }

  setRemember(value: boolean): void {
    this.fillCounter += 1;
    this.set({ remember: value });
  }

  setField(field: TextField, value: string): void {
    this.set({ [field]: value } as Pick<LoginState, TextField>);
  }

  toggleSecrets(): void {
    this.set({ showSecrets: !this.state.showSecrets });
  }

  /** A link to another form (forgot password, invitation, first administrator). */
  goTo(mode: Exclude<LoginMode, 'login' | 'invitation-register'>): void {
    if (this.state.busy) return;
    this.set({ mode, showSecrets: false, resetMailSent: false });
  }

  /** Back from an invitation's profile form to the token form. */
  recheckInvitation(): void {
    if (this.state.busy) return;
    this.set({ mode: 'invitation-token', invitation: null });
  }

  backToLogin(): void {
    this.cancelPending();
    this.set({
      loadError: null,
      phase: 'idle',
      busy: false,
      mode: 'login',
      invitation: null,
      newPassword: '',
      repeatPassword: '',
      resetMailSent: false,
      showSecrets: false,
    });
    void this.fillRemembered();
  }

  /** "krov:return-to-login" from the main window. */
  returnedToLogin(message?: string): void {
    this.cancelPending();
    this.deps.sessions.clear(false);
    this.pendingSession = null;
    this.set({
      loadError: null,
      phase: 'idle',
      busy: false,
      showSecrets: false,
      mode: 'login',
      invitation: null,
      newPassword: '',
      repeatPassword: '',
      resetMailSent: false,
    });
    void this.fillRemembered();
    if (message) this.deps.notify.warning(message);
  }

  // Submissions -----------------------------------------------------------------------------

  /** Whether the current form has every required field filled. */
  canSubmit(): boolean {
    const s = this.state;
    if (s.busy) return false;
    switch (s.mode) {
      case 'login':
        return s.account !== '' && s.password !== '';
      case 'forgot-password':
        return s.account.trim() !== '' && !s.resetMailSent;
      case 'reset-password':
        return s.resetToken !== '' && s.newPassword !== '' && s.repeatPassword !== '';
      case 'first-admin':
        return (
          s.account !== '' && s.firstname !== '' && s.newPassword !== '' && s.repeatPassword !== ''
        );
      case 'invitation-token':
        return s.invitationToken.trim() !== '';
      case 'invitation-register':
        return s.firstname !== '' && s.newPassword !== '' && s.repeatPassword !== '';
    }
  }

  submit(): Promise<void> {
    if (!this.canSubmit()) return Promise.resolve();
    switch (this.state.mode) {
      case 'login':
        return this.signIn();
      case 'forgot-password':
        return this.requestResetMail();
      case 'reset-password':
        return this.resetPassword();
      case 'first-admin':
        return this.createFirstAdmin();
      case 'invitation-token':
        return this.checkInvitation();
      case 'invitation-register':
        return this.registerInvitation();
    }
  }

  async signIn(): Promise<void> {
    if (this.state.busy) return;
    this.fillCounter += 1;
    const signal = this.cancelPending();
    this.set({ loadError: null, phase: 'authenticating', busy: true });
    const { account, password, remember } = this.state;
    const { accounts, host, apiBaseUrl, notify } = this.deps;
    let session: AdminSession;
    try {
      session = await accounts.signIn(account.trim(), password, remember);
    } catch (error) {
      if (isApiError(error) && error.code === 'LOGIN_FAILED') this.set({ password: '' });
      notify.error(formMessage(error, '暂时无法进入管理后台，请稍后重试'));
      this.set({ phase: 'idle', busy: false });
      return;
    }
    const handoff = this.runHandoff(session, signal);
    try {
      if (remember) {
        rememberAccountFirst(apiBaseUrl, account, this.storage);
        await host.invoke('save_remembered_login', { apiBaseUrl, account, password });
      } else {
        await host.invoke('clear_remembered_login', { apiBaseUrl, account });
      }
    } catch {
      notify.warning('登录成功，但本地登录信息更新失败');
    }
    this.set({ password: '' });
    await handoff;
  }

  async checkInvitation(): Promise<void> {
    const token = this.state.invitationToken.trim();
    if (!token || this.state.busy) return;
    this.set({ busy: true });
    try {
      const invitation = await this.deps.accounts.registrationInfo(token);
      this.set({
        invitationToken: token,
        invitation,
        firstname: typeof invitation.firstname === 'string' ? invitation.firstname : '',
        lastname: typeof invitation.lastname === 'string' ? invitation.lastname : '',
        mode: 'invitation-register',
        busy: false,
      });
      this.deps.notify.success('邀请验证通过，请设置管理员资料');
    } catch (error) {
      this.deps.notify.error(formMessage(error, '无法验证邀请，请稍后重试'));
      this.set({ busy: false });
    }
  }

  /** The two new-password checks shared by the registration and reset forms. */
  private newPasswordAccepted(): boolean {
    const { newPassword, repeatPassword } = this.state;
    if (newPassword !== repeatPassword) {
      this.deps.notify.warning('两次输入的密码不一致');
      return false;
    }
    if (!passwordMeetsRule(newPassword)) {
      this.deps.notify.warning(PASSWORD_RULE_WARNING);
      return false;
    }
    return true;
  }

  async registerInvitation(): Promise<void> {
    await this.createAccount(
      (s) =>
        this.deps.accounts.registerInvitation(
          s.invitationToken,
          s.firstname.trim(),
          s.lastname.trim(),
          s.newPassword,
          s.remember,
        ),
      '暂时无法完成注册，请稍后重试',
    );
  }

  async createFirstAdmin(): Promise<void> {
    await this.createAccount(
      (s) =>
        this.deps.accounts.registerFirstAdmin(
          s.account.trim(),
          s.firstname.trim(),
          s.lastname.trim(),
          s.newPassword,
          s.remember,
        ),
      '首位管理员创建失败',
    );
  }

  /** Registration forms: create the account from the form, then hand the session over. */
  private async createAccount(
    create: (form: LoginState) => Promise<AdminSession>,
    failure: string,
  ): Promise<void> {
    if (this.state.busy || !this.newPasswordAccepted()) return;
    const signal = this.cancelPending();
    this.set({ phase: 'authenticating', busy: true });
    let session: AdminSession;
    try {
      session = await create(this.state);
    } catch (error) {
      this.deps.notify.error(formMessage(error, failure));
      this.set({ phase: 'idle', busy: false });
      return;
    }
    await this.runHandoff(session, signal);
  }

  async requestResetMail(): Promise<void> {
    const email = this.state.account.trim();
    if (!email || this.state.busy) return;
    this.set({ busy: true });
    try {
      await this.deps.accounts.forgotPassword(email);
      this.set({ resetMailSent: true, busy: false });
      this.deps.notify.success('若该账号存在，重置邮件会发送到对应邮箱');
    } catch (error) {
      this.deps.notify.error(formMessage(error, '暂时无法提交重置请求'));
      this.set({ busy: false });
    }
  }

  async resetPassword(): Promise<void> {
    if (this.state.busy) return;
    const token = this.state.resetToken.trim();
    if (!token) {
      this.deps.notify.warning('请填写密码重置令牌');
      return;
    }
    if (!this.newPasswordAccepted()) return;
    const signal = this.cancelPending();
    this.set({ busy: true });
    let session: AdminSession | null;
    try {
      session = await this.deps.accounts.resetPassword(token, this.state.newPassword);
    } catch (error) {
      this.deps.notify.error(formMessage(error, '密码重置失败'));
      this.set({ busy: false });
      return;
    }
    if (session) {
      await this.runHandoff(session, signal);
      return;
    }
    this.set({
      newPassword: '',
      repeatPassword: '',
      password: '',
      busy: false,
      mode: 'login',
      phase: 'idle',
    });
    this.deps.notify.success('密码已重置，请使用新密码登录');
  }

  // Hand-over and the overlay ---------------------------------------------------------------

  private async runHandoff(session: AdminSession, signal: AbortSignal): Promise<void> {
    if (signal !== this.pending.signal || signal.aborted) return;
    this.pendingSession = session;
    this.set({ loadError: null, phase: 'loading-resources' });
    try {
      await this.deps.handOff(session, signal);
      this.pendingSession = this.deps.sessions.currentSession() ?? session;
      this.set({ busy: false });
    } catch (error) {
      if (signal.aborted) return;
      if (!this.deps.sessions.currentSession() || isSessionRefusal(error)) {
        this.deps.sessions.clear(false);
        this.deps.forgetResources();
        this.pendingSession = null;
        this.set({ phase: 'idle', busy: false });
        this.deps.notify.warning(SESSION_INVALID_TEXT);
        return;
      }
      this.pendingSession = session;
      this.set({
        phase: 'load-error',
        busy: false,
        loadError: { message: anyMessage(error, RESOURCES_FALLBACK), retry: 'resources' },
      });
    }
  }

  /** "重新加载" on the overlay. */
  retry(): Promise<void> {
    const session = this.deps.sessions.currentSession() ?? this.pendingSession;
    if (this.state.loadError?.retry === 'resources' && session) {
      return this.runHandoff(session, this.cancelPending());
    }
    return this.checkSession();
  }

  /** "使用其他账号" on the overlay. */
  async useOtherAccount(): Promise<void> {
    this.cancelPending();
    this.set({ busy: true });
    if (this.deps.sessions.currentSession()) {
      await this.deps.accounts.signOut().catch(() => this.deps.sessions.clear(false));
    } else {
      this.deps.sessions.clear(false);
    }
    this.deps.forgetResources();
    this.pendingSession = null;
    this.set({ loadError: null, phase: 'idle', busy: false });
    await this.fillRemembered();
  }
}

export function expiredText(account: string): string {
  return `${account} 的已保存密码已过期，请重新输入`;
}
