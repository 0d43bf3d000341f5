// Controls the catalog screens share: labelled fields, a switch, the "更多操作" menu, badges.
import { useId, type ReactNode } from 'react';
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import * as Switch from '@radix-ui/react-switch';
import { MoreHorizontal } from 'lucide-react';
import { label, useDictionary } from '@/core/dictionaries';
import { fieldSurface, focusRing, layer, mutedText, popupSurface } from '@/core/ui/tokens';

interface FieldProps {
  label: string;
  required?: boolean;
  hint?: ReactNode;
  children: (id: string) => ReactNode;
}

/** A form row: label (with "*" when required), the control, and its hint below. */
export function Field({ label: text, required, hint, children }: FieldProps) {
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <span className="text-xs font-medium text-slate-700 dark:text-slate-200">
        <label htmlFor={id}>{text}</label>
        {required ? (
          <span aria-hidden className="ml-0.5 text-rose-600">
            *
          </span>
        ) : null}
      </span>
      {children(id)}
      {hint ? <p className={`text-xs ${mutedText}`}>{hint}</p> : null}
    </div>
  );
}

export const inputClass = `h-8 px-2 text-sm ${fieldSurface} ${focusRing} read-only:bg-slate-50 read-only:text-slate-500 dark:read-only:bg-slate-800`;
export const textAreaClass = `min-h-20 p-2 text-sm ${fieldSurface} ${focusRing}`;

export function Toggle({
  checked,
  onChange,
  label: text,
  hint,
  disabled,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  hint?: string;
  disabled?: boolean;
}) {
  return (
    <label className="inline-flex items-center gap-2 text-sm" title={hint}>
      <Switch.Root
        checked={checked}
        onCheckedChange={onChange}
        disabled={disabled}
        aria-label={text}
        className={`relative h-5 w-9 shrink-0 rounded-full bg-slate-300 transition-colors disabled:opacity-50 data-[state=checked]:bg-[var(--krov-accent,#059669)] dark:bg-slate-600 ${focusRing}`}
      >
        <Switch.Thumb className="block h-4 w-4 translate-x-0.5 rounded-full bg-white shadow transition-transform data-[state=checked]:translate-x-[18px]" />
      </Switch.Root>
      <span>{text}</span>
    </label>
  );
}

export interface MenuAction {
  label: string;
  onSelect: () => void;
  destructive?: boolean;
}

/** The "更多操作" menu of a card. */
export function ActionMenu({ actions }: { actions: readonly MenuAction[] }) {
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger
        aria-label="更多操作"
        title="更多操作"
        className={`rounded p-1 text-slate-500 hover:bg-slate-100 dark:hover:bg-slate-800 ${focusRing}`}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => event.stopPropagation()}
      >
        <MoreHorizontal className="h-4 w-4" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={4}
          className={`${layer.menu} min-w-32 p-1 ${popupSurface}`}
          onClick={(event) => event.stopPropagation()}
        >
          {actions.map((action) => (
            <DropdownMenu.Item
              key={action.label}
              onSelect={action.onSelect}
              className={`flex cursor-pointer items-center rounded px-2 py-1.5 text-sm outline-none ${
                action.destructive
                  ? 'text-red-600 data-[highlighted]:bg-red-50 dark:data-[highlighted]:bg-red-950'
                  : 'data-[highlighted]:bg-slate-100 dark:data-[highlighted]:bg-slate-800'
              }`}
            >
              {action.label}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

/** A catalog status through the CATALOG_STATUS dictionary. */
export function useStatusLabel() {
  const statuses = useDictionary('CATALOG_STATUS');
  return (status: string) => label(statuses, status);
}

export function StatusBadge({ status }: { status: string }) {
  const statusLabel = useStatusLabel();
  const enabled = status === 'ENABLED';
  return (
    <span
      className={`inline-flex items-center rounded px-1.5 py-0.5 text-xs ${
        enabled
          ? 'bg-emerald-50 text-emerald-700 dark:bg-emerald-950 dark:text-emerald-300'
          : 'bg-slate-100 text-slate-500 dark:bg-slate-800 dark:text-slate-400'
      }`}
    >
      {statusLabel(status)}
    </span>
  );
}
