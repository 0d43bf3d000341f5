// The product catalog as other subsystems may use it.
export { catalogKeys, findGame } from './api';
export type { CatalogRef, CatalogStatus, Game } from './model/catalogTypes';
