import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';
import { ChoicePicker, type Choice } from './ChoicePicker';

const types: Choice[] = [
  { id: 't1', label: '陪玩', detail: 'peiwan' },
  { id: 't2', label: '代练', detail: 'dailian' },
  { id: 't3', label: '跑刀（已停用）', detail: 'paodao', disabled: true },
];

function ScopePicker({ initial }: { initial: string[] }) {
  const [chosen, setChosen] = useState(initial);
  return (
    <>
      <ChoicePicker
        label="关联服务类型"
        items={types}
        selected={chosen}
        onChange={setChosen}
        filterPlaceholder="搜索关联服务类型..."
        emptyText="暂无可关联的服务类型"
        noMatchText="未找到匹配的项目"
        scope={{ noneText: '不限服务类型' }}
      />
      <output data-testid="chosen">{chosen.join(',')}</output>
    </>
  );
}

describe('a sales-scope picker', () => {
  it('toggles every selectable item, filtered out or not, and resets to unrestricted', async () => {
    const user = userEvent.setup({ delay: null });
    render(<ScopePicker initial={[]} />);
    expect(screen.getByText('不限服务类型')).toBeInTheDocument();
    await user.type(screen.getByLabelText('搜索关联服务类型...'), 'pei');
    expect(screen.queryByLabelText(/^代练/)).toBeNull();
    await user.click(screen.getByRole('button', { name: '全选' }));
    // A disabled type is never newly taken.
    expect(screen.getByTestId('chosen')).toHaveTextContent(/^t1,t2$/);
    expect(screen.queryByText('不限服务类型')).toBeNull();
    await user.click(screen.getByRole('button', { name: '清除搜索关键字' }));
    expect(screen.getByLabelText(/^代练/)).toBeChecked();
    await user.click(screen.getByRole('button', { name: '清空' }));
    expect(screen.getByTestId('chosen')).toHaveTextContent(/^$/);
    await user.click(screen.getByLabelText(/^代练/));
    await user.click(screen.getByRole('button', { name: '重置通用' }));
    expect(screen.getByTestId('chosen')).toHaveTextContent(/^$/);
    expect(screen.getByText('不限服务类型')).toBeInTheDocument();
  });

  it('lets a bound disabled type be unticked but not ticked again', async () => {
    const user = userEvent.setup({ delay: null });
    render(<ScopePicker initial={['t3']} />);
    const stopped = screen.getByLabelText(/^跑刀（已停用）/);
    await user.click(stopped);
    expect(screen.getByTestId('chosen')).toHaveTextContent(/^$/);
    expect(stopped).toBeDisabled();
  });
});
