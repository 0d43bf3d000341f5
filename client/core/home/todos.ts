// The operator's pending work as counter cards, in a fixed order.

export interface TodoCard {
  key: string;
  label: string;
  description: string;
  to: string;
}

export const TODO_CARDS: readonly TodoCard[] = [
  {
    key: 'pendingQuotes',
    label: '待报价',
    description: '等待首次报价或重新报价',
    to: '/order-operations/quotes',
  },
  {
    key: 'pendingDispatch',
    label: '待派单',
    description: '尚未确定接单打手',
    to: '/order-operations/orders/views/pending',
  },
  {
    key: 'progressRisks',
    label: '进度风险',
    description: '可能影响履约的异常进度',
    to: '/order-operations/orders/views/anomalies',
  },
  {
    key: 'pendingCompletions',
    label: '待验收',
    description: '等待客服完成验收',
    to: '/order-operations/customer-acceptance',
  },
  {
    key: 'activeAfterSales',
    label: '进行中售后',
    description: '调查、退款方案或审核待处理',
    to: '/order-operations/after-sales',
  },
  {
    key: 'frozenServiceProviderSettlements',
    label: '冻结劳务结算',
    description: '处于售后冻结期的打手劳务',
    to: '/finance-operations/settlements',
  },
  {
    key: 'frozenReferralCommissions',
    label: '冻结推荐佣金',
    description: '处于售后冻结期的推荐佣金',
    to: '/finance-operations/settlements',
  },
  {
    key: 'deadOutboxEvents',
    label: '投递失败事件',
    description: '需要人工判断是否重试',
    to: '/system-management/operations',
  },
];

export interface TodoReply {
  todos: Record<string, unknown>;
  generatedAt: string | null;
}

export function readTodoReply(body: unknown): TodoReply {
  const data =
    body !== null && typeof body === 'object' ? (body as { data?: unknown }).data : undefined;
  const record = data !== null && typeof data === 'object' ? (data as Record<string, unknown>) : {};
  const todos =
    record.todos !== null && typeof record.todos === 'object' && !Array.isArray(record.todos)
      ? (record.todos as Record<string, unknown>)
      : {};
  return {
    todos,
    generatedAt: typeof record.generatedAt === 'string' ? record.generatedAt : null,
  };
}

/** The cards to show: only keys present in the reply; a null or non-numeric count is 0. */
export function visibleCards(todos: Record<string, unknown>): { card: TodoCard; count: number }[] {
  return TODO_CARDS.filter((card) => Object.prototype.hasOwnProperty.call(todos, card.key)).map(
    (card) => {
      const value = todos[card.key];
      const count = typeof value === 'number' && Number.isFinite(value) ? value : 0;
      return { card, count };
    },
  );
}
