import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/core/api';
import { DialogFrame, getMessages } from '@/core/ui';
import { renderScreen } from '@/test/renderScreen';
import type { OrderDetail, ServiceProviderOption, UploadedProgressFile } from '../model/types';
import type { DispatchSubmission } from './api';
import { DispatchDialogs } from './DispatchDialogs';
import type { ShareRow } from './model/shares';
import { ShareEditor } from './ShareEditor';

const fetchOrderDetail = vi.fn<(orderId: string) => Promise<OrderDetail>>();
const sendDispatchCommand = vi.fn<(s: DispatchSubmission, key: string) => Promise<void>>();
const uploadProgressMedia = vi.fn<(orderId: string, file: File) => Promise<UploadedProgressFile>>();

vi.mock('../api', async (original) => ({
  ...(await original<typeof import('../api')>()),
  fetchOrderDetail: (orderId: string) => fetchOrderDetail(orderId),
}));
vi.mock('./api', async (original) => ({
  ...(await original<typeof import('./api')>()),
  sendDispatchCommand: (s: DispatchSubmission, key: string) => sendDispatchCommand(s, key),
  uploadProgressMedia: (orderId: string, file: File) => uploadProgressMedia(orderId, file),
}));

const ORDER = {
  documentId: 'order-1',
  orderNo: 'KR202612160001',
  title: '巅峰赛冲分',
  gameName: '王者荣耀',
  orderType: 'STANDARD',
  fulfillmentMode: 'SINGLE',
  owner: { nickname: '小鱼', ownerNo: 'V10001' },
  status: 'IN_PROGRESS',
  hasServiceProviderChanged: false,
  progressPercent: 40,
  designatedServiceProvider: null,
  assignedServiceProvider: null,
  orderAmountMinor: '10000',
  updatedAt: '2026-12-16T00:00:00Z',
  availableActions: ['CORRECT_PROGRESS', 'REPORT_PROGRESS_ON_BEHALF'],
  version: 4,
  serviceProviderParticipants: [],
  settlementPreview: null,
  pendingServiceProviderInvitation: null,
} as unknown as OrderDetail;

const PERMISSIONS = ['order.read', 'progress.correct', 'progress.report-on-behalf'];

beforeEach(() => {
  fetchOrderDetail.mockReset().mockResolvedValue(ORDER);
  sendDispatchCommand.mockReset();
  uploadProgressMedia.mockReset();
});

describe('DispatchDialogs', () => {
  it('a refused correction reads the order again and keeps what was typed', async () => {
    sendDispatchCommand.mockRejectedValueOnce(
      new ApiError({
        status: 422,
        code: 'ORDER_ACTION_NOT_ALLOWED',
        message: '当前订单状态不支持该操作',
      }),
    );
    const { user } = renderScreen(
      <DispatchDialogs target={{ order: ORDER, action: 'correct-progress' }} onClose={vi.fn()} />,
      { path: '/', permissions: PERMISSIONS },
    );
    const percent = await screen.findByLabelText('变更后进度');
    await waitFor(() => expect(percent).toHaveValue(40));
    fireEvent.change(percent, { target: { value: '35' } });
    fireEvent.change(screen.getByLabelText('进度说明'), { target: { value: '按对局记录纠正' } });
    fireEvent.change(screen.getByLabelText('操作原因'), { target: { value: '打手误报了进度' } });
    await user.click(screen.getByRole('button', { name: '确认纠正订单进度' }));
    await waitFor(() => expect(fetchOrderDetail.mock.calls.length).toBeGreaterThan(1));
    expect(sendDispatchCommand.mock.calls[0]![0]).toEqual({
      kind: 'correct-progress',
      orderId: 'order-1',
      body: {
        percent: 35,
        description: '按对局记录纠正',
        reason: '打手误报了进度',
        expectedVersion: 4,
      },
    });
    expect(getMessages().map((m) => m.text)).toContain('当前订单状态不支持该操作');
    expect(screen.getByLabelText('操作原因')).toHaveValue('打手误报了进度');
    expect(screen.getByRole('dialog', { name: '纠正订单进度' })).toBeInTheDocument();
  }, 15_000);

  it('keeps no upload when one file fails, and reports with exactly the uploaded files', async () => {
    const image = new File(['img'], '截图.png', { type: 'image/png' });
    const video = new File(['vid'], '录像.mp4', { type: 'video/mp4' });
    const uploaded = (file: File, n: number): UploadedProgressFile => ({
      documentId: `f${n}`,
      fileNo: `PG-${n}`,
      mediaType: file.type.startsWith('image/') ? 'IMAGE' : 'VIDEO',
      sizeBytes: '3',
    });
    uploadProgressMedia
      .mockResolvedValueOnce(uploaded(image, 1))
      .mockRejectedValueOnce(new ApiError({ status: 422, code: 'X', message: '' }));
    const { user } = renderScreen(
      <DispatchDialogs target={{ order: ORDER, action: 'progress-evidence' }} onClose={vi.fn()} />,
      { path: '/', permissions: PERMISSIONS },
    );
    const picker = await screen.findByLabelText('选择代报进度凭证');
    fireEvent.change(picker, { target: { files: [image, video] } });
    await user.click(screen.getByRole('button', { name: '上传并填写进度' }));
    await waitFor(() => expect(getMessages().map((m) => m.text)).toContain('进度凭证上传失败'));
    expect(screen.queryByText('已上传的代报进度凭证')).toBeNull();

    uploadProgressMedia.mockImplementation(async (_order, file) =>
      uploaded(file, file === image ? 3 : 4),
    );
    await user.click(screen.getByRole('button', { name: '上传并填写进度' }));
    expect(await screen.findByText('已上传的代报进度凭证')).toBeInTheDocument();
    expect(screen.getByText('PG-3')).toBeInTheDocument();
    expect(screen.getByText('PG-4')).toBeInTheDocument();
    expect(screen.queryByText('PG-1')).toBeNull();
    expect(uploadProgressMedia).toHaveBeenCalledWith('order-1', image);
  });
});

describe('ShareEditor', () => {
  const row = (id: string, counted: boolean): ShareRow => ({
    serviceProviderId: id,
    rateBps: 5000,
    afterSaleCountEnabled: counted,
    percentText: '50',
    allocation: null,
  });

  it('asks in a dialog over the dispatch dialog before counting after-sales, and a "no" changes nothing', async () => {
    const onRowsChange = vi.fn();
    const onConfirmedChange = vi.fn();
    const { user } = renderScreen(
      <DialogFrame open onClose={vi.fn()} title="调整分成">
        <ShareEditor
          action="shares"
          rows={[row('p1', true), row('p2', false)]}
          minimum={1}
          targetId={null}
          removeId={null}
          candidates={[]}
          options={[
            {
              documentId: 'p2',
              displayName: '阿飞',
              serviceProviderNo: 'SP002',
            } as ServiceProviderOption,
          ]}
          participants={[]}
          orderId="order-1"
          confirmed
          onRowsChange={onRowsChange}
          onConfirmedChange={onConfirmedChange}
        />
      </DialogFrame>,
      { path: '/', permissions: PERMISSIONS },
    );
    await user.click(screen.getByRole('switch', { name: '阿飞 计入售后次数' }));
    const ask = screen.getByRole('alertdialog', { name: '确认计入该打手的售后次数？' });
    expect(ask).toHaveTextContent('开启后，如果该订单首次产生售后，阿飞 将累计 1 次售后记录');
    await user.click(within(ask).getByRole('button', { name: '暂不开启' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    // The dispatch dialog stays open under it.
    expect(screen.getByRole('dialog', { name: '调整分成' })).toBeInTheDocument();
    expect(onRowsChange).not.toHaveBeenCalled();

    await user.click(screen.getByRole('switch', { name: '阿飞 计入售后次数' }));
    await user.click(screen.getByRole('button', { name: '确认计入' }));
    expect(onRowsChange).toHaveBeenCalledWith([
      expect.objectContaining({ serviceProviderId: 'p1', afterSaleCountEnabled: true }),
      expect.objectContaining({ serviceProviderId: 'p2', afterSaleCountEnabled: true }),
    ]);
    expect(onConfirmedChange).toHaveBeenLastCalledWith(false);
    expect(screen.getByRole('dialog', { name: '调整分成' })).toBeInTheDocument();
  }, 15_000);
});
