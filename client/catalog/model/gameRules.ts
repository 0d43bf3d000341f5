// The game form's checks, the body it sends and the card's relation counts.
import type { CatalogRef, CatalogStatus } from './catalogTypes';

export interface GameForm {
  code: string;
  name: string;
  iconFileId: string;
  intro: string;
  sortOrder: string;
  featured: boolean;
}

export const EMPTY_GAME_FORM: GameForm = {
  code: '',
  name: '',
  iconFileId: '',
  intro: '',
  sortOrder: '0',
  featured: false,
};

export interface GameBody {
  code: string;
  name: string;
  featured: boolean;
  intro: string | null;
  sortOrder: number;
  iconFileId?: string;
}

const CODE_PATTERN = /^[a-z][a-z0-9-]{1,49}$/;

/** Length in characters as the operator counts them (a CJK character or an emoji is one). */
export const charCount = (text: string) => [...text].length;

/** A text read as a whole number ≥ 0 ("1.5", "-1" and "" are not). */
export function sortOrderOf(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isInteger(value) && value >= 0 ? value : null;
}

/** The body to send, or the first problem as the warning to show (nothing is sent then). */
export function checkGameForm(
  form: GameForm,
): { ok: true; body: GameBody } | { ok: false; warning: string } {
  const code = form.code.trim().toLowerCase();
  if (!CODE_PATTERN.test(code)) {
    return {
      ok: false,
      warning: '商品编码需以小写字母开头，仅含小写字母、数字和短横线，共 2-50 位',
    };
  }
  const name = form.name.trim();
  if (charCount(name) < 1 || charCount(name) > 80) {
    return { ok: false, warning: '游戏名称需填写 1-80 个字' };
  }
  const iconFileId = form.iconFileId.trim();
  if (iconFileId.length > 64) return { ok: false, warning: '图标文件 ID 不能超过 64 个字符' };
  if (charCount(form.intro) > 1000) return { ok: false, warning: '游戏简介不能超过 1000 个字' };
  const sortOrder = sortOrderOf(form.sortOrder);
  if (sortOrder === null) return { ok: false, warning: '排序值必须是大于等于 0 的整数' };
  const intro = form.intro.trim();
  const body: GameBody = {
    code,
    name,
    featured: form.featured,
    intro: intro === '' ? null : intro,
    sortOrder,
  };
  if (iconFileId !== '') body.iconFileId = iconFileId;
  return { ok: true, body };
}

/** The form of an existing game: the icon field starts empty (empty keeps the icon). */
export function gameFormOf(game: {
  code: string;
  name: string;
  intro: string | null;
  sortOrder: number;
  featured: boolean;
}): GameForm {
  return {
    code: game.code,
    name: game.name,
    iconFileId: '',
    intro: game.intro ?? '',
    sortOrder: String(game.sortOrder),
    featured: game.featured,
  };
}

export interface RelationCount {
  enabled: number;
  total: number;
}

export function relationCount(items: readonly CatalogRef[] | undefined): RelationCount {
  const list = items ?? [];
  return { enabled: list.filter((item) => item.status === 'ENABLED').length, total: list.length };
}

/** The count badge: the enabled count, then "/" and the total when they differ. */
export function relationBadge({ enabled, total }: RelationCount): string {
  return enabled === total ? String(enabled) : `${enabled}/${total}`;
}

export const oppositeStatus = (status: CatalogStatus): CatalogStatus =>
  status === 'ENABLED' ? 'DISABLED' : 'ENABLED';
