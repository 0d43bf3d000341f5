import { WorkbenchFrame } from './WorkbenchFrame';

/** The view's tab and route; its request list arrives with the reassignment requests. */
export default function ReassignmentRequestsScreen() {
  return (
    <WorkbenchFrame
      view="reassignment-requests"
      title="改派与打手协作申请"
      subtitle="统一处理老板改派、指定打手更换及协作打手申请；协作申请仅在受邀人同意后进入后台审核。"
    >
      <p className="p-10 text-center text-sm text-slate-500">该页面尚未开放</p>
    </WorkbenchFrame>
  );
}
