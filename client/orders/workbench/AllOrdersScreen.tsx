import { useEffect, useRef, useState } from 'react';
import { ClipboardCheck, Download } from 'lucide-react';
import { Navigate, useLocation, useNavigate, useSearchParams } from 'react-router';
import { options as dictionaryOptions, useDictionary } from '@/core/dictionaries';
import { has, usePermissions } from '@/core/session';
import { FilterBar, usePagedList, type FilterField } from '@/core/list';
import { Button, message } from '@/core/ui';
import { exportOrders, fetchOrders, orderKeys } from '../api';
import { DispatchDialogs, DispatchMenu, type DispatchTarget } from '../dispatch';
import { allowedOrderActions, dispatchMenuActions } from '../model/orderActions';
import {
  applyAllFilter,
  deepLinkFilter,
  DEFAULT_ALL_FILTER,
  exportFileName,
  type AllOrdersFilter,
} from '../model/orderFilters';
import { ORDER_STATUSES } from '../model/orderStatus';
import type { OrderSummary } from '../model/types';
import { saveBlob } from '@/core/download/saveBlob';
import { PagedOrderList } from './PagedOrderList';
import { WorkbenchFrame } from './WorkbenchFrame';
import { hasFocusIntent, visibleTabs } from './views';
import { pathTo } from '@/core/shell/routeTable';

const ACCEPTANCE_PENDING_PATH = pathTo('/order-operations/customer-acceptance/pending');

const ORDER_TYPE_OPTIONS = [
  { value: 'ALL', label: '全部类型' },
  { value: 'STANDARD', label: '标准订单' },
  { value: 'CUSTOM', label: '自定义订单' },
];

const TEXT_FIELDS: readonly FilterField<AllOrdersFilter>[] = [
  { kind: 'text', key: 'keyword', label: '订单编号 / 标题', placeholder: '输入订单编号或标题' },
  { kind: 'text', key: 'ownerNo', label: '老板编号', placeholder: '输入 V 开头老板编号' },
  {
    kind: 'text',
    key: 'serviceProviderNo',
    label: '打手编号',
    placeholder: '输入 D 开头打手编号',
  },
  { kind: 'text', key: 'gameId', label: '游戏 ID', placeholder: '输入游戏文档 ID' },
  {
    kind: 'text',
    key: 'serviceTypeId',
    label: '服务类型 ID',
    placeholder: '输入服务类型文档 ID',
  },
];

const CREATED_RANGE: FilterField<AllOrdersFilter> = {
  kind: 'dateRange',
  from: 'from',
  to: 'to',
  label: '创建时间范围',
  startLabel: '创建开始',
  endLabel: '创建结束',
};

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

  const list = usePagedList({
    key: orderKeys.list,
    fetch: fetchOrders,
    defaults: DEFAULT_ALL_FILTER,
    initial: deepLinkFilter(search),
    toQuery: applyAllFilter,
    enabled: canRead,
  });
  const [exporting, setExporting] = useState(false);
  const [dispatching, setDispatching] = useState<DispatchTarget | null>(null);

  // A later link to this screen with other parameters replaces the filter.
  const searchText = search.toString();
  const [linkedSearch, setLinkedSearch] = useState(searchText);
  if (linkedSearch !== searchText) {
    setLinkedSearch(searchText);
    const linked = deepLinkFilter(new URLSearchParams(searchText));
    if (linked) list.replace(linked);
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

  const runExport = async () => {
    setExporting(true);
    try {
      const blob = await exportOrders(list.applied);
      saveBlob(blob, exportFileName(new Date()));
      message.success('订单 Excel 已导出');
    } catch (error) {
      const text = error instanceof Error && error.message ? error.message : '订单导出失败';
      message.error(text);
    } finally {
      setExporting(false);
    }
  };

  const fields: readonly FilterField<AllOrdersFilter>[] = [
    ...TEXT_FIELDS,
    { kind: 'select', key: 'orderType', label: '订单类型', options: ORDER_TYPE_OPTIONS },
    {
      kind: 'select',
      key: 'status',
      label: '订单状态',
      searchable: true,
      options: [
        { value: 'ALL', label: '全部状态' },
        ...dictionaryOptions(statusDictionary, ORDER_STATUSES),
      ],
    },
    CREATED_RANGE,
  ];

  const renderActions = (order: OrderSummary) => {
    const allowed = allowedOrderActions(order.availableActions, permissions);
    return (
      <>
        {allowed.includes('REVIEW_COMPLETION') ? (
          <Button
            variant="ghost"
            size="icon"
            title="审核完工申请"
            aria-label={`审核订单 ${order.orderNo} 的完工申请`}
            onClick={() => navigate(ACCEPTANCE_PENDING_PATH)}
          >
            <ClipboardCheck className="h-4 w-4" aria-hidden />
          </Button>
        ) : null}
        <DispatchMenu
          orderNo={order.orderNo}
          actions={dispatchMenuActions(allowed)}
          onChoose={(action) => setDispatching({ order, action })}
        />
      </>
    );
  };

  return (
    <WorkbenchFrame
      view="all"
      title="订单管理"
      subtitle="默认展示全部状态订单；可按订单、老板、打手、商品与时间组合检索并导出。"
      refresh={{
        tooltip: '刷新',
        label: '刷新订单列表',
        busy: list.busy,
        onRefresh: list.refresh,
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
      <FilterBar
        list={list}
        fields={fields}
        idPrefix="orders"
        focus={{ key: 'keyword', ref: keywordRef }}
        onInvalidRange={() => message.warning('开始时间不能晚于结束时间')}
      />
      <PagedOrderList list={list} emptyText="暂无订单" renderActions={renderActions} />
      <DispatchDialogs target={dispatching} onClose={() => setDispatching(null)} />
    </WorkbenchFrame>
  );
}
