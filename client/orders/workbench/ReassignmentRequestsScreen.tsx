import { useState } from 'react';
import { useIsFetching, useQueryClient } from '@tanstack/react-query';
import { usePermissions } from '@/core/session';
import { has } from '@/core/session';
import { Button } from '@/core/ui';
import { requestKeys } from '../requests/api';
import { CollaborationRequestsTab } from '../requests/CollaborationRequestsTab';
import { CreateChangeRequestDialog } from '../requests/CreateChangeRequestDialog';
import { DesignatedRequestsTab } from '../requests/DesignatedRequestsTab';
import {
  effectiveTab,
  REQUEST_TABS,
  tabAllowed,
  type RequestTab,
} from '../requests/model/requests';
import { OwnerRequestsTab } from '../requests/OwnerRequestsTab';
import { WorkbenchFrame } from './WorkbenchFrame';

/** The owners' reassignment requests, the designated-provider changes and collaboration requests. */
export default function ReassignmentRequestsScreen() {
  const permissions = usePermissions();
  const queryClient = useQueryClient();
  const [chosen, setChosen] = useState<RequestTab>('owner');
  const [creating, setCreating] = useState(false);
  const tab = effectiveTab(chosen, permissions);
  const family = tab ? requestKeys[tab] : requestKeys.all;
  const fetching = useIsFetching({ queryKey: family }) > 0;

  return (
    <WorkbenchFrame
      view="reassignment-requests"
      title="改派与打手协作申请"
      subtitle="统一处理老板改派、指定打手更换及协作打手申请；协作申请仅在受邀人同意后进入后台审核。"
      refresh={{
        tooltip: '刷新当前队列',
        label: '刷新改派请求',
        busy: fetching,
        onRefresh: () => void queryClient.refetchQueries({ queryKey: family, type: 'active' }),
      }}
      actions={
        has(permissions, 'assignment.manage') ? (
          <Button variant="secondary" onClick={() => setCreating(true)}>
            发起指定更换
          </Button>
        ) : null
      }
    >
      <div
        role="tablist"
        aria-label="申请类型"
        className="flex gap-1 border-b border-slate-200 dark:border-slate-700"
      >
        {REQUEST_TABS.filter((t) => tabAllowed(t.key, permissions)).map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={t.key === tab}
            className={`-mb-px border-b-2 px-3 py-1.5 text-sm ${t.key === tab ? 'border-emerald-600 font-medium text-slate-900 dark:text-white' : 'border-transparent text-slate-500'}`}
            onClick={() => setChosen(t.key)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {/* Each tab starts on page 1 with its default filter. */}
      {tab === 'owner' ? <OwnerRequestsTab key="owner" /> : null}
      {tab === 'designated' ? <DesignatedRequestsTab key="designated" /> : null}
      {tab === 'collaboration' ? <CollaborationRequestsTab key="collaboration" /> : null}
      {creating ? <CreateChangeRequestDialog onClose={() => setCreating(false)} /> : null}
    </WorkbenchFrame>
  );
}
