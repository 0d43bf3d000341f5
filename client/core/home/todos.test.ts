import { describe, expect, it } from 'vitest';
import { readTodoReply, visibleCards } from './todos';

describe('to-do cards', () => {
  it.each([
    ['only deadOutboxEvents', { deadOutboxEvents: 3 }, [['投递失败事件', 3]]],
    ['an unknown key shows nothing', { somethingNew: 4 }, []],
    ['null counts as 0', { pendingQuotes: null }, [['待报价', 0]]],
    [
      'fixed order regardless of reply order',
      { deadOutboxEvents: 1, pendingDispatch: 2, pendingQuotes: 5 },
      [
        ['待报价', 5],
        ['待派单', 2],
        ['投递失败事件', 1],
      ],
    ],
  ])('%s', (_name, todos, expected) => {
    expect(visibleCards(todos).map(({ card, count }) => [card.label, count])).toEqual(expected);
  });

  it('reads the reply defensively', () => {
    expect(
      readTodoReply({ data: { todos: { a: 1 }, generatedAt: '2026-12-14T07:39:00Z' } }),
    ).toEqual({
      todos: { a: 1 },
      generatedAt: '2026-12-14T07:39:00Z',
    });
    expect(readTodoReply({ data: null })).toEqual({ todos: {}, generatedAt: null });
  });
});
