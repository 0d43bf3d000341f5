import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DictionaryCache } from './cache';
import { DictionaryBadge, useDictionary } from './hooks';
import { label } from './lookup';
import type { LabelDictionary } from './types';

const riskTypes: LabelDictionary = {
  code: 'MONITOR_RISK_TYPE',
  items: [
    { value: 'OVERDUE', label: '已超时', color: 'rgb(220, 38, 38)', selectable: true },
    { value: 'NO_PROGRESS', label: '无进度', selectable: true },
  ],
};

function RiskLabel({ cache, value }: { cache: DictionaryCache; value: string }) {
  return (
    <span data-testid="label">{label(useDictionary(' monitor_risk_type', cache), value)}</span>
  );
}

describe('dictionary hooks', () => {
  it('loads on first use and re-renders the labels once loaded', async () => {
    let answer: (list: LabelDictionary[]) => void = () => undefined;
    const fetcher = vi.fn(() => new Promise<LabelDictionary[]>((resolve) => (answer = resolve)));
    const cache = new DictionaryCache({ fetcher, codes: ['MONITOR_RISK_TYPE'] });
    render(<RiskLabel cache={cache} value="OVERDUE" />);
    expect(screen.getByTestId('label')).toHaveTextContent('OVERDUE');
    expect(fetcher).toHaveBeenCalledTimes(1);
    await act(async () => answer([riskTypes]));
    expect(screen.getByTestId('label')).toHaveTextContent('已超时');
  });

  it('draws a badge in the item colour, and a neutral one without colour', () => {
    const cache = new DictionaryCache({ fetcher: vi.fn(), now: () => 0 });
    cache.prime([riskTypes], 0);
    render(
      <>
        <DictionaryBadge cache={cache} code="MONITOR_RISK_TYPE" value="OVERDUE" />
        <DictionaryBadge cache={cache} code="MONITOR_RISK_TYPE" value="NO_PROGRESS" />
        <DictionaryBadge cache={cache} code="MONITOR_RISK_TYPE" value="DEADLINE_WARNING" />
      </>,
    );
    expect(screen.getByText('已超时')).toHaveStyle({ color: 'rgb(220, 38, 38)' });
    expect(screen.getByText('无进度').getAttribute('style')).toBeNull();
    expect(screen.getByText('DEADLINE_WARNING')).toBeInTheDocument();
  });
});
