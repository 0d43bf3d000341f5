import { describe, expect, it } from 'vitest';
import { buildConversationDraft } from './conversationDraft';

describe('direct conversation draft', () => {
  it('builds the draft from an owner on an order', () => {
    expect(
      buildConversationDraft({
        targetType: 'OWNER',
        businessNo: ' v10001 ',
        displayName: ' 小鱼 ',
        sourceOrderId: 'doc1',
        sourceOrderNo: 'KR1',
      }),
    ).toEqual({
      draftId: 'order-direct:OWNER:V10001:doc1',
      targetBusinessId: 'V10001',
      targetType: 'OWNER',
      targetDisplayName: '小鱼',
      subject: '来自客服订单会话',
      sourceOrderId: 'doc1',
      sourceOrderNo: 'KR1',
    });
  });

  it.each([
    {
      name: 'order number only',
      input: { sourceOrderNo: 'KR1' },
      id: 'order-direct:SERVICE_PROVIDER:D10001:KR1',
    },
    { name: 'no order', input: {}, id: 'order-direct:SERVICE_PROVIDER:D10001:unknown' },
  ])('draft id with $name', ({ input, id }) => {
    const draft = buildConversationDraft({
      targetType: 'SERVICE_PROVIDER',
      businessNo: 'D10001',
      displayName: 'A',
      ...input,
    });
    expect(draft?.draftId).toBe(id);
  });

  it.each([
    {
      name: 'provider number for an owner',
      targetType: 'OWNER' as const,
      businessNo: 'D10001',
      displayName: 'A',
    },
    {
      name: 'too few digits',
      targetType: 'SERVICE_PROVIDER' as const,
      businessNo: 'D1234',
      displayName: 'A',
    },
    { name: 'no name', targetType: 'OWNER' as const, businessNo: 'V10001', displayName: '  ' },
    {
      name: 'a name too long',
      targetType: 'OWNER' as const,
      businessNo: 'V10001',
      displayName: '名'.repeat(121),
    },
    {
      name: 'an order id too long',
      targetType: 'OWNER' as const,
      businessNo: 'V10001',
      displayName: 'A',
      sourceOrderId: 'x'.repeat(65),
    },
  ])('no draft for $name', (input) => {
    expect(buildConversationDraft(input)).toBeNull();
  });
});
