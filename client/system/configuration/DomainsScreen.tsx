import { useState } from 'react';
import { useSearchParams } from 'react-router';
import { ChevronDown, ChevronRight } from 'lucide-react';
import { usePermissions } from '@/core/session';
import { PageLoading } from '@/core/ui';
import { focusRing, mutedText } from '@/core/ui/tokens';
import { canAccessDomain } from '../configuration-permissions';
import { DomainEditor } from './editor/DomainEditor';
import {
  accessibleSelection,
  initialSelection,
  NAV_CATEGORIES,
  type Selection,
} from './model/navigation';

/** "配置域管理": the domain navigation and the editor of the chosen domain. */
export default function DomainsScreen() {
  const [params] = useSearchParams();
  const activeDomain = params.get('activeDomain');
  const permissions = usePermissions();
  const ready = permissions.status === 'ready';
  // A new link (from the access overview) starts a new selection.
  const [linked, setLinked] = useState(activeDomain);
  const [selection, setSelection] = useState<Selection>(() => initialSelection(activeDomain));
  if (linked !== activeDomain) {
    setLinked(activeDomain);
    setSelection(initialSelection(activeDomain));
  }
  const resolved = ready ? accessibleSelection(selection, permissions) : null;
  const shown = resolved ?? selection;

  const toggle = (id: string) =>
    setSelection({
      ...shown,
      expanded: shown.expanded.includes(id)
        ? shown.expanded.filter((c) => c !== id)
        : [...shown.expanded, id],
    });

  return (
    <div className="flex h-full min-h-0">
      <nav
        aria-label="配置域分类"
        className="w-56 shrink-0 overflow-auto border-r border-slate-200 p-2 dark:border-slate-700"
      >
        <h2 className={`px-2 pb-2 text-xs ${mutedText}`}>配置域分类</h2>
        {NAV_CATEGORIES.map((category) => {
          const expanded = shown.expanded.includes(category.id);
          return (
            <div key={category.id} className="mb-1">
              <button
                type="button"
                aria-expanded={expanded}
                className={`flex w-full items-center gap-1 rounded px-2 py-1.5 text-sm font-medium ${focusRing}`}
                onClick={() => toggle(category.id)}
              >
                {expanded ? (
                  <ChevronDown aria-hidden className="h-4 w-4" />
                ) : (
                  <ChevronRight aria-hidden className="h-4 w-4" />
                )}
                {category.label}
              </button>
              {expanded ? (
                <ul className="ml-5 flex flex-col gap-0.5">
                  {category.domains.map((domain) => {
                    const current = shown.domain === domain.code;
                    const disabled = ready && !canAccessDomain(permissions, domain.code);
                    return (
                      <li key={domain.code}>
                        <button
                          type="button"
                          aria-current={current ? 'page' : undefined}
                          disabled={disabled}
                          className={`w-full rounded px-2 py-1 text-left text-sm disabled:cursor-not-allowed disabled:opacity-40 ${
                            current
                              ? 'bg-emerald-50 font-medium text-emerald-800 dark:bg-emerald-900/30 dark:text-emerald-200'
                              : 'hover:bg-slate-50 dark:hover:bg-slate-800'
                          } ${focusRing}`}
                          onClick={() => setSelection({ ...shown, domain: domain.code })}
                        >
                          {domain.label}
                        </button>
                      </li>
                    );
                  })}
                </ul>
              ) : null}
            </div>
          );
        })}
      </nav>
      <div className="flex min-h-0 min-w-0 flex-1 flex-col">
        {resolved ? <DomainEditor key={resolved.domain} code={resolved.domain} /> : <PageLoading />}
      </div>
    </div>
  );
}
