// Sign-in, registration, password reset, session restore and sign-out against the Admin API.
import { ApiError, isApiError } from '@/core/api/errors';
import type { AdminSession, AdminUser, SessionStore } from './sessionStore';

export type SessionOperationKey =
  | 'login'
  | 'logout'
  | 'accessToken'
  | 'user'
  | 'permissions'
  | 'registrationInfo'
  | 'registerInvitation'
  | 'registerFirstAdmin'
  | 'forgotPassword'
  | 'resetPassword';

export interface AdminCallOptions {
  query?: Record<string, string>;
  body?: unknown;
  headers?: Record<string, string>;
  auth?: boolean;
  retryOnUnauthorized?: boolean;
  signal?: AbortSignal;
}

/** One Admin API call by catalogue key; resolves with the parsed reply body. */
export type AdminCall = (key: SessionOperationKey, options: AdminCallOptions) => Promise<unknown>;

export interface RegistrationInfo {
  email?: string | null;
  firstname?: string | null;
  lastname?: string | null;
  invitationExpiresAt?: string | null;
  [key: string]: unknown;
}

function dataOf(body: unknown): unknown {
  return body !== null && typeof body === 'object' ? (body as { data?: unknown }).data : undefined;
}

function record(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/** The token and user of a sign-in, registration or reset reply, or null. */
export function credentialsOf(body: unknown): { token: string; user: AdminUser } | null {
  const data = record(dataOf(body));
  if (!data) return null;
  const token =
    typeof data.token === 'string' && data.token
      ? data.token
      : typeof data.accessToken === 'string' && data.accessToken
        ? data.accessToken
        : null;
  const user = record(data.user);
  if (!token || !user) return null;
  return { token, user: user as AdminUser };
}

/** The permission codes of a permissions reply: `data` as a list, else `data.permissions`. */
export function permissionCodesOf(body: unknown): string[] {
  const data = dataOf(body);
  const list = Array.isArray(data) ? data : record(data)?.permissions;
  return Array.isArray(list) ? list.filter((code): code is string => typeof code === 'string') : [];
}

const nullIfEmpty = (text: string): string | null => (text.trim() ? text.trim() : null);

export class AccountOperations {
  constructor(
    private readonly call: AdminCall,
    private readonly sessions: SessionStore,
    private readonly deviceId: () => string,
  ) {}

  async signIn(email: string, password: string, rememberMe = false): Promise<AdminSession> {
    let body: unknown;
    try {
      body = await this.call('login', {
        auth: false,
        body: { email, password, deviceId: this.deviceId(), rememberMe },
      });
    } catch (error) {
      if (isApiError(error) && (error.status === 400 || error.status === 401)) {
        throw new ApiError({
          status: error.status,
          code: 'LOGIN_FAILED',
          message: '账号或密码错误',
          details: error.details,
          requestId: error.requestId,
        });
      }
      throw error;
    }
    const credentials = credentialsOf(body);
    if (!credentials) {
      throw new ApiError({
        status: 502,
        code: 'LOGIN_RESPONSE_INVALID',
        message: '登录响应缺少用户或令牌信息',
      });
    }
    return this.complete(credentials.token, credentials.user);
  }

  async registrationInfo(registrationToken: string): Promise<RegistrationInfo> {
    const body = await this.call('registrationInfo', {
      auth: false,
      retryOnUnauthorized: false,
      query: { registrationToken },
    });
    return (record(dataOf(body)) ?? {}) as RegistrationInfo;
  }

  async registerInvitation(
    registrationToken: string,
    firstname: string,
    lastname: string,
    password: string,
    rememberMe: boolean,
  ): Promise<AdminSession> {
    const body = await this.call('registerInvitation', {
      auth: false,
      retryOnUnauthorized: false,
      body: {
        registrationToken,
        userInfo: { firstname, lastname: nullIfEmpty(lastname), password },
        deviceId: this.deviceId(),
        rememberMe,
      },
    });
    return this.completeRegistration(body);
  }

  async registerFirstAdmin(
    email: string,
    firstname: string,
    lastname: string,
    password: string,
    rememberMe: boolean,
  ): Promise<AdminSession> {
    const body = await this.call('registerFirstAdmin', {
      auth: false,
      retryOnUnauthorized: false,
      body: {
        email: email.trim(),
        firstname: firstname.trim(),
        lastname: nullIfEmpty(lastname),
        password,
        deviceId: this.deviceId(),
        rememberMe,
      },
    });
    return this.completeRegistration(body);
  }

  async forgotPassword(email: string): Promise<void> {
    await this.call('forgotPassword', {
      auth: false,
      retryOnUnauthorized: false,
      body: { email: email.trim() },
    });
  }

  /** A session when the reply signs the operator in, else null. */
  async resetPassword(resetPasswordToken: string, password: string): Promise<AdminSession | null> {
    const body = await this.call('resetPassword', {
      auth: false,
      retryOnUnauthorized: false,
      body: { resetPasswordToken: resetPasswordToken.trim(), password },
    });
    const credentials = credentialsOf(body);
    return credentials ? this.complete(credentials.token, credentials.user) : null;
  }

  async loadMe(): Promise<AdminUser> {
    const user = record(dataOf(await this.call('user', {}))) as AdminUser | null;
    if (!user) {
      throw new ApiError({
        status: 502,
        code: 'HTTP_502',
        message: '上游服务响应异常，请稍后重试',
      });
    }
    this.sessions.setUser(user);
    return user;
  }

  /** Renews the token from the server-side session and reads the user with it. */
  async restoreSession(): Promise<AdminSession> {
    const renewed = await this.call('accessToken', { auth: false, retryOnUnauthorized: false });
    const data = record(dataOf(renewed));
    const token = typeof data?.token === 'string' && data.token ? data.token : null;
    if (!token) {
      throw new ApiError({ status: 401, code: 'HTTP_401', message: '登录状态已失效，请重新登录' });
    }
    const me = await this.call('user', {
      auth: false,
      retryOnUnauthorized: false,
      headers: { Authorization: `Bearer ${token}` },
    });
    const user = record(dataOf(me));
    if (!user) {
      throw new ApiError({
        status: 502,
        code: 'HTTP_502',
        message: '上游服务响应异常，请稍后重试',
      });
    }
    return this.sessions.establish(token, user as AdminUser);
  }

  /** Ends the server-side session; the local one is cleared whether or not the call succeeds. */
  async signOut(): Promise<void> {
    try {
      await this.call('logout', {
        retryOnUnauthorized: false,
        body: { deviceId: this.deviceId() },
      });
    } finally {
      this.sessions.clear(false);
    }
  }

  async loadPermissions(): Promise<string[]> {
    return permissionCodesOf(await this.call('permissions', {}));
  }

  private completeRegistration(body: unknown): Promise<AdminSession> {
    const credentials = credentialsOf(body);
    if (!credentials) {
      return Promise.reject(
        new ApiError({
          status: 502,
          code: 'REGISTRATION_RESPONSE_INVALID',
          message: '注册响应缺少用户或令牌信息',
        }),
      );
    }
    return this.complete(credentials.token, credentials.user);
  }

  private async complete(token: string, user: AdminUser): Promise<AdminSession> {
    this.sessions.establish(token, user);
    try {
      const me = await this.loadMe();
      return { token: this.sessions.currentToken() ?? token, user: me };
    } catch (error) {
      this.sessions.clear(false);
      throw error;
    }
  }
}
