// The service-type form's checks and body, its references and the "全选" of its pickers.
import type { IdName, ServiceType } from './catalogTypes';
import { charCount, sortOrderOf } from './gameRules';

export interface ServiceTypeForm {
  code: string;
  name: string;
  intro: string;
  sortOrder: string;
  gameIds: string[];
  attributeIds: string[];
}

export const EMPTY_SERVICE_TYPE_FORM: ServiceTypeForm = {
  code: '',
  name: '',
  intro: '',
  sortOrder: '0',
  gameIds: [],
  attributeIds: [],
};

export interface ServiceTypeBody {
  attributeIds: string[];
  code: string;
  gameIds: string[];
  intro: string | null;
  name: string;
  sortOrder: number;
}

export function serviceTypeFormOf(type: ServiceType): ServiceTypeForm {
  return {
    code: type.code,
    name: type.name,
    intro: type.intro ?? '',
    sortOrder: String(type.sortOrder),
    gameIds: type.gameIds ?? type.games?.map((g) => g.documentId) ?? [],
    attributeIds: type.attributeIds ?? type.attributes?.map((a) => a.documentId) ?? [],
  };
}

/** The body to send, or the first problem as the error to show (nothing is sent then). */
export function checkServiceTypeForm(
  form: ServiceTypeForm,
): { ok: true; body: ServiceTypeBody } | { ok: false; error: string } {
  const code = form.code.trim().toLowerCase();
  if (!/^[a-z][a-z0-9-]{1,49}$/.test(code)) {
    return {
      ok: false,
      error:
        '服务编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位（如: meng-gong, peiwan）',
    };
  }
  const name = form.name.trim();
  if (charCount(name) < 1 || charCount(name) > 80) {
    return { ok: false, error: '服务名称需填写 1-80 个字' };
  }
  if (charCount(form.intro) > 1000) return { ok: false, error: '服务简介不能超过 1000 个字' };
  const sortOrder = sortOrderOf(form.sortOrder);
  if (sortOrder === null) return { ok: false, error: '展示排序必须是大于等于 0 的整数' };
  const intro = form.intro.trim();
  return {
    ok: true,
    body: {
      attributeIds: form.attributeIds,
      code,
      gameIds: form.gameIds,
      intro: intro === '' ? null : intro,
      name,
      sortOrder,
    },
  };
}

export interface References {
  games: number;
  attributes: number;
  packages: number;
  total: number;
}

/** Games and attributes counted from the object lists, else the id lists, plus packages. */
export function references(type: ServiceType): References {
  const count = (objects: IdName[] | undefined, ids: string[] | undefined) =>
    objects ? objects.length : (ids?.length ?? 0);
  const games = count(type.games, type.gameIds);
  const attributes = count(type.attributes, type.attributeIds);
  const packages = type.packageCount ?? 0;
  return { games, attributes, packages, total: games + attributes + packages };
}

/** The reason sent for a status change: the typed one, or the action's name when blank. */
export function statusReason(reason: string, to: 'ENABLED' | 'DISABLED'): string {
  const trimmed = reason.trim();
  if (trimmed !== '') return trimmed;
  return to === 'ENABLED' ? '启用服务类型' : '停用服务类型';
}
