import { useEffect, useRef, useState } from 'react';
import { ClipboardCheck, Download } from 'lucide-react';
import { Navigate, useLocation, useNavigate, useSearchParams } from 'react-router';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { DateRangePicker } from '@/core/datepicker';
import { has, usePermissions } from '@/core/session';
import { Button, message, Select } from '@/core/ui';
import { exportOrders, fetchOrders, orderKeys } from '../api';
import { allowedOrderActions } from '../model/orderActions';
import {
  applyAllFilter,
  deepLinkFilter,
  DEFAULT_ALL_FILTER,
  exportFileName,
  rangeReversed,
  sameQuery,
  type AllOrdersFilter,
  type AppliedQuery,
} from '../model/orderFilters';
import { ORDER_STATUSES } from '../model/orderStatus';
import type { OrderSummary } from '../model/types';
import { PagedOrderList } from './PagedOrderList';
import { usePagedOrders } from './usePagedOrders';
import { Field, fieldClass, WorkbenchFrame } from './WorkbenchFrame';
import { hasFocusIntent, visibleTabs } from './views';

const ACCEPTANCE_PENDING_PATH = '/order-operations/customer-acceptance/pending';

function saveBlob(blob: Blob, fileName: string) {
  const url = URL.createObjectURL(blob);
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = fileName;
  anchor.rel = 'noopener';
  document.body.append(anchor);
  anchor.click();
  anchor.remove();
  // The download has taken the bytes once the click is handled.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export default function AllOrdersScreen() {
  const permissions = usePermissions();
  const tabs = visibleTabs(permissions);
  if (permissions.status === 'ready' && !has(permissions, 'order.read')) {
    const first = tabs[0];
    return first ? <Navigate to={first.path} replace /> : null;
  }
  return (
    <AllOrdersView
      canRead={has(permissions, 'order.read')}
      canExport={has(permissions, 'order.export')}
    />
  );
}

function AllOrdersView({ canRead, canExport }: { canRead: boolean; canExport: boolean }) {
  const [search] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const permissions = usePermissions();
  const statusDictionary = useDictionary('ORDER_STATUS');
  const keywordRef = useRef<HTMLInputElement>(null);

  const initial = deepLinkFilter(search);
  const [edited, setEdited] = useState<AllOrdersFilter>(initial ?? DEFAULT_ALL_FILTER);
  const [applied, setApplied] = useState<AppliedQuery>(() =>
    applyAllFilter(initial ?? DEFAULT_ALL_FILTER),
  );
  const [exporting, setExporting] = useState(false);
  const paged = usePagedOrders(orderKeys.list, fetchOrders, applied, canRead);
  const { query, setPage } = paged;

  // A later link to this screen with other parameters replaces the filter.
  const searchText = search.toString();
  const [linkedSearch, setLinkedSearch] = useState(searchText);
  if (linkedSearch !== searchText) {
    setLinkedSearch(searchText);
    const linked = deepLinkFilter(new URLSearchParams(searchText));
    if (linked) {
      setEdited(linked);
      setApplied(applyAllFilter(linked));
      setPage(1);
    }
  }

  useEffect(() => {
    if (!hasFocusIntent(location.state)) return;
    keywordRef.current?.focus();
    keywordRef.current?.select();
    navigate(
      { pathname: location.pathname, search: location.search },
      { replace: true, state: null },
    );
  }, [location.state, location.pathname, location.search, navigate]);

  const busy = query.isFetching;
  const reversed = rangeReversed(edited.from, edited.to);
  const set = <K extends keyof AllOrdersFilter>(key: K, value: AllOrdersFilter[K]) =>
    setEdited((current) => ({ ...current, [key]: value }));

  const submit = () => {
    if (reversed) {
      message.warning('开始时间不能晚于结束时间');
      return;
    }
    const next = applyAllFilter(edited);
    if (sameQuery(next, applied) && paged.page === 1) {
      void query.refetch();
      return;
    }
    setApplied(next);
    setPage(1);
  };

  const reset = () => {
    setEdited(DEFAULT_ALL_FILTER);
    setApplied({});
    setPage(1);
  };

  const runExport = async () => {
    setExporting(true);
    try {
      const blob = await exportOrders(applied);
      saveBlob(blob, exportFileName(new Date()));
      message.success('订单 Excel 已导出');
    } catch (error) {
      const text = error instanceof Error && error.message ? error.message : '订单导出失败';
      message.error(text);
    } finally {
      setExporting(false);
    }
  };

  const statusOptions = [
    { value: 'ALL', label: '全部状态' },
    ...dictionaryOptions(statusDictionary, ORDER_STATUSES),
  ];

  const renderActions = (order: OrderSummary) =>
    allowedOrderActions(order.availableActions, permissions).includes('REVIEW_COMPLETION') ? (
      <Button
        variant="ghost"
        size="icon"
        title="审核完工申请"
        aria-label={`审核订单 ${order.orderNo} 的完工申请`}
        onClick={() => navigate(ACCEPTANCE_PENDING_PATH)}
      >
        <ClipboardCheck className="h-4 w-4" aria-hidden />
      </Button>
    ) : null;

  return (
    <WorkbenchFrame
      view="all"
      title="订单管理"
      subtitle="默认展示全部状态订单；可按订单、老板、打手、商品与时间组合检索并导出。"
      refresh={{
        tooltip: '刷新',
        label: '刷新订单列表',
        busy,
        onRefresh: () => void query.refetch(),
      }}
      actions={
        <Button
          variant="secondary"
          disabled={!canExport || exporting}
          onClick={() => void runExport()}
        >
          <Download className="h-4 w-4" aria-hidden />
          导出 Excel
        </Button>
      }
    >
      <form
        className="flex flex-wrap items-end gap-3 border-b border-slate-100 p-3 dark:border-slate-800"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <Field label="订单编号 / 标题" htmlFor="order-keyword">
          <input
            id="order-keyword"
            ref={keywordRef}
            className={fieldClass}
            placeholder="输入订单编号或标题"
            value={edited.keyword}
            onChange={(e) => set('keyword', e.target.value)}
          />
        </Field>
        <Field label="老板编号" htmlFor="order-owner-no">
          <input
            id="order-owner-no"
            className={fieldClass}
            placeholder="输入 V 开头老板编号"
            value={edited.ownerNo}
            onChange={(e) => set('ownerNo', e.target.value)}
          />
        </Field>
        <Field label="打手编号" htmlFor="order-provider-no">
          <input
            id="order-provider-no"
            className={fieldClass}
            placeholder="输入 D 开头打手编号"
            value={edited.serviceProviderNo}
            onChange={(e) => set('serviceProviderNo', e.target.value)}
          />
        </Field>
        <Field label="游戏 ID" htmlFor="order-game-id">
          <input
            id="order-game-id"
            className={fieldClass}
            placeholder="输入游戏文档 ID"
            value={edited.gameId}
            onChange={(e) => set('gameId', e.target.value)}
          />
        </Field>
        <Field label="服务类型 ID" htmlFor="order-service-type-id">
          <input
            id="order-service-type-id"
            className={fieldClass}
            placeholder="输入服务类型文档 ID"
            value={edited.serviceTypeId}
            onChange={(e) => set('serviceTypeId', e.target.value)}
          />
        </Field>
        <Field label="订单类型">
          <Select
            aria-label="订单类型"
            options={[
              { value: 'ALL', label: '全部类型' },
              { value: 'STANDARD', label: '标准订单' },
              { value: 'CUSTOM', label: '自定义订单' },
            ]}
            value={edited.orderType}
            onChange={(value) => set('orderType', (value ?? 'ALL') as AllOrdersFilter['orderType'])}
          />
        </Field>
        <Field label="订单状态">
          <Select
            aria-label="订单状态"
            searchable
            options={statusOptions}
            value={edited.status}
            onChange={(value) => set('status', value ?? 'ALL')}
          />
        </Field>
        <Field label="创建时间范围">
          <DateRangePicker
            withTime
            startLabel="创建开始"
            endLabel="创建结束"
            invalid={reversed}
            value={{ start: edited.from, end: edited.to }}
            onChange={(range) =>
              setEdited((current) => ({ ...current, from: range.start, to: range.end }))
            }
          />
        </Field>
        <div className="flex gap-2">
          <Button type="submit" disabled={busy}>
            查询
          </Button>
          <Button type="button" variant="secondary" disabled={busy} onClick={reset}>
            重置
          </Button>
        </div>
      </form>
      <PagedOrderList paged={paged} emptyText="暂无订单" renderActions={renderActions} />
    </WorkbenchFrame>
  );
}
