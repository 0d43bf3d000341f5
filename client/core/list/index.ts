// The paged-list kit: filter state and page of a list, its filter bar, table and footer.
export {
  clampPage,
  localToIso,
  putChoice,
  putDayEnd,
  putDayStart,
  putText,
  putTime,
  rangeReversed,
  sameQuery,
  type AppliedQuery,
} from './appliedQuery';
export { DataTable, type Column, type DataTableProps, type DataTableTexts } from './DataTable';
export {
  FilterBar,
  FilterFieldBox,
  type FilterBarProps,
  type FilterField,
  type FilterState,
  type TextKey,
} from './FilterBar';
export { listFetcher, type PageFetcher, type Paging } from './listFetcher';
export { PagedTable, type PagedTableProps } from './PagedTable';
export { usePagedList, type PagedList, type PagedListOptions } from './usePagedList';
