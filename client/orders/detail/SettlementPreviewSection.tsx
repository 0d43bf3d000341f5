import { useState } from 'react';
import { formatMinorAmount } from '@/core/money';
import { Button, DialogFrame } from '@/core/ui';
import type { SettlementPreview, SettlementSegment } from '../model/types';
import { ConversationShortcut } from '../components/ConversationShortcut';

const PROVIDER_COLORS = [
  'bg-emerald-500',
  'bg-sky-500',
  'bg-violet-500',
  'bg-amber-500',
  'bg-rose-500',
];
const PLATFORM_COLOR = 'bg-blue-600';

const ratioText = (bps: number) => `${(bps / 100).toFixed(2).replace(/\.?0+$/, '')}%`;

const BASE_SOURCES: Record<string, string> = {
  RETAINED_AMOUNT: '支付及退款后实际保留金额',
  ORDER_AMOUNT: '订单金额',
};

function platformLine(preview: SettlementPreview): string {
  const c = preview.calculation;
  const base = `成本层 ${formatMinorAmount(c.orderCostAmountMinor)} · 方案扣减 ${formatMinorAmount(c.onboardingDeductionAmountMinor)}`;
  return c.collaborationRoundingAmountMinor !== '0'
    ? `${base} · 取整 ${formatMinorAmount(c.collaborationRoundingAmountMinor)}`
    : base;
}

function segmentColors(segments: readonly SettlementSegment[]): Map<string, string> {
  const colors = new Map<string, string>();
  let providerIndex = 0;
  for (const segment of segments) {
    if (segment.segmentType === 'PLATFORM_RETAINED') colors.set(segment.key, PLATFORM_COLOR);
    else colors.set(segment.key, PROVIDER_COLORS[providerIndex++ % PROVIDER_COLORS.length]!);
  }
  return colors;
}

/** Settlement preview as the Admin API computed it: bar, rows, total and the formula. */
export function SettlementPreviewSection({
  preview,
  orderId,
  orderNo,
}: {
  preview: SettlementPreview | null;
  orderId: string;
  orderNo: string;
}) {
  const [hovered, setHovered] = useState<string | null>(null);
  const [formulaOpen, setFormulaOpen] = useState(false);
  if (!preview) return <p className="text-sm text-slate-500">暂无结算预览数据</p>;
  const segments = preview.calculation.segments;
  const colors = segmentColors(segments);
  const platform = segments.find((s) => s.segmentType === 'PLATFORM_RETAINED');
  // A provider's row and bar segment highlight together.
  const segmentOf = (providerId: string | undefined) =>
    providerId === undefined
      ? undefined
      : segments.find(
          (s) =>
            s.segmentType === 'SERVICE_PROVIDER_SETTLEMENT' &&
            s.serviceProvider?.documentId === providerId,
        );
  const hoverProps = (segment: SettlementSegment | undefined) =>
    segment
      ? {
          title: tooltip(segment),
          'data-active': hovered === segment.key || undefined,
          onMouseEnter: () => setHovered(segment.key),
          onMouseLeave: () => setHovered(null),
        }
      : {};
  const tooltip = (segment: SettlementSegment) =>
    `${segment.label} ${formatMinorAmount(segment.amountMinor)} (${ratioText(segment.ratioBps)}) ${
      segment.segmentType === 'PLATFORM_RETAINED'
        ? platformLine(preview)
        : '按协作分成与打手方案计算的预计结算'
    }`;
  return (
    <div className="flex flex-col gap-3 text-sm">
      <div className="flex items-center justify-between">
        <span>结算基数：{formatMinorAmount(preview.orderBaseAmountMinor)}</span>
        <Button
          variant="secondary"
          size="sm"
          aria-label="查看真实结算公式"
          onClick={() => setFormulaOpen(true)}
        >
          结算公式
        </Button>
      </div>
      <div
        className="flex h-3 overflow-hidden rounded-full bg-slate-100 dark:bg-slate-800"
        aria-label="订单结算金额构成比例"
        role="img"
      >
        {segments
          .filter((s) => BigInt(/^-?\d+$/.test(s.amountMinor) ? s.amountMinor : '0') > 0n)
          .map((s) => (
            <div
              key={s.key}
              {...hoverProps(s)}
              data-segment={s.key}
              className={`${colors.get(s.key)} ${hovered === s.key ? 'opacity-100 ring-2 ring-white' : hovered ? 'opacity-50' : ''}`}
              style={{ width: `${s.ratioBps / 100}%` }}
            />
          ))}
      </div>
      <ul className="flex flex-col gap-1.5">
        {platform ? (
          <li
            {...hoverProps(platform)}
            className={`flex flex-wrap items-center justify-between gap-2 rounded px-2 py-1 ${hovered === platform.key ? 'bg-blue-50 dark:bg-blue-950' : ''}`}
          >
            <span className="flex items-center gap-2">
              <span className="rounded bg-blue-100 px-1.5 text-xs text-blue-700">平台</span>
              {platform.label} {ratioText(platform.ratioBps)}
              <span className="text-xs text-slate-500">{platformLine(preview)}</span>
            </span>
            <span className="font-medium">{formatMinorAmount(platform.amountMinor)}</span>
          </li>
        ) : null}
        {preview.allocations.map((allocation) => {
          const segment = segmentOf(allocation.serviceProvider?.documentId);
          return (
            <li
              key={allocation.allocationId}
              {...hoverProps(segment)}
              className={`flex flex-wrap items-center justify-between gap-2 rounded px-2 py-1 ${segment && hovered === segment.key ? 'bg-slate-100 dark:bg-slate-800' : ''}`}
            >
              <span className="flex items-center gap-1">
                <span className="rounded bg-emerald-100 px-1.5 text-xs text-emerald-700">打手</span>
                {allocation.serviceProvider?.displayName ?? '已删除打手'}
                {allocation.serviceProvider ? (
                  <ConversationShortcut
                    targetType="SERVICE_PROVIDER"
                    businessNo={allocation.serviceProvider.serviceProviderNo}
                    displayName={allocation.serviceProvider.displayName}
                    sourceOrderId={orderId}
                    sourceOrderNo={orderNo}
                  />
                ) : null}
                <span className="text-xs text-slate-500">
                  ({allocation.onboardingPlan?.name ?? '—'})
                </span>
                <span className="text-xs text-slate-500">
                  协作 {ratioText(allocation.collaborationRateBps)} × 结算{' '}
                  {ratioText(allocation.onboardingRateBps)}
                </span>
              </span>
              <span className="font-medium">
                {formatMinorAmount(allocation.estimatedSettlementAmountMinor)}
              </span>
            </li>
          );
        })}
      </ul>
      <div className="flex items-center justify-between border-t border-slate-100 pt-2 dark:border-slate-800">
        <span>预计打手结算总计</span>
        <span className="font-semibold">
          {formatMinorAmount(preview.estimatedServiceProviderSettlementTotalMinor)}
        </span>
      </div>
      <DialogFrame
        open={formulaOpen}
        onClose={() => setFormulaOpen(false)}
        title="后端真实结算公式"
        description={`${BASE_SOURCES[preview.calculation.orderBaseSource] ?? '零金额订单'} · 每层向下取整`}
        size="md"
        footer={
          <Button variant="secondary" onClick={() => setFormulaOpen(false)}>
            关闭
          </Button>
        }
      >
        <div className="font-medium">核心计算公式</div>
        <pre className="mt-1 whitespace-pre-wrap rounded bg-slate-50 p-2 text-xs dark:bg-slate-800">
          {preview.calculation.formula}
        </pre>
        <div className="mt-3 font-medium">参数说明：</div>
        <ul className="mt-1 list-disc pl-5 text-xs text-slate-600 dark:text-slate-300">
          <li>B：订单结算基数（{formatMinorAmount(preview.orderBaseAmountMinor)}）</li>
          <li>Rc：成本结算比例（{ratioText(preview.costDeductionRateBps)}）</li>
          <li>Rs：协作分成比例</li>
          <li>Rp：打手结算比例</li>
          <li>费率基数均为 {preview.calculation.rateBaseBps}</li>
        </ul>
      </DialogFrame>
    </div>
  );
}
