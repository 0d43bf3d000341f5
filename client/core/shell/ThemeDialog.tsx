import * as RadioGroup from '@radix-ui/react-radio-group';
import { useState } from 'react';
import { logDiagnostic } from '@/core/diagnostics';
import { Button, DialogFrame } from '@/core/ui';
import {
  APPEARANCES,
  DEFAULT_THEME,
  THEME_COLORS,
  THEME_RADII,
  changeTheme,
  readTheme,
  type ThemeSettings,
} from './theme';

function Choice<T extends string>({
  title,
  hint,
  value,
  options,
  onChange,
  swatch,
}: {
  title: string;
  hint: string;
  value: T;
  options: readonly { value: T; label: string; swatch?: string }[];
  onChange(value: T): void;
  swatch?: boolean;
}) {
  return (
    <fieldset className="space-y-2">
      <legend className="text-sm font-medium text-slate-900 dark:text-slate-100">{title}</legend>
      <p className="text-xs text-slate-500 dark:text-slate-400">{hint}</p>
      <RadioGroup.Root
        aria-label={title}
        value={value}
        onValueChange={(next) => onChange(next as T)}
        className="flex flex-wrap gap-2"
      >
        {options.map((option) => (
          <RadioGroup.Item
            key={option.value}
            value={option.value}
            className="inline-flex h-8 items-center gap-1.5 rounded-ui border border-slate-300 px-3 text-sm text-slate-700 hover:bg-slate-50 data-[state=checked]:border-primary data-[state=checked]:bg-primary-soft data-[state=checked]:text-primary dark:border-slate-600 dark:text-slate-200 dark:hover:bg-slate-800"
          >
            {swatch && option.swatch && (
              <span
                className="h-3 w-3 rounded-full"
                style={{ background: option.swatch }}
                aria-hidden
              />
            )}
            {option.label}
          </RadioGroup.Item>
        ))}
      </RadioGroup.Root>
    </fieldset>
  );
}

/** "主题配置": every change is stored and applied at once in both windows. */
export function ThemeDialog({
  open,
  onOpenChange,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
}) {
  const [settings, setSettings] = useState<ThemeSettings>(readTheme);
  // Another window may have changed the theme since the dialog was last open.
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) setSettings(readTheme());
  }
  const apply = (next: ThemeSettings | null) => {
    setSettings(next ?? { ...DEFAULT_THEME });
    changeTheme(next).catch((error: unknown) => logDiagnostic('theme', error));
  };
  const update = (patch: Partial<ThemeSettings>) => apply({ ...settings, ...patch });
  return (
    <DialogFrame
      open={open}
      onClose={() => onOpenChange(false)}
      title="主题配置"
      description="配置会立即应用到登录页和管理主窗口，并保存在当前设备。"
      footer={
        <>
          <Button onClick={() => apply(null)}>恢复默认</Button>
          <Button variant="primary" onClick={() => onOpenChange(false)}>
            完成
          </Button>
        </>
      }
    >
      <div className="space-y-5">
        <Choice
          title="明暗模式"
          hint="可固定明亮、暗色，或自动跟随系统。"
          value={settings.appearance}
          options={APPEARANCES}
          onChange={(appearance) => update({ appearance })}
        />
        <Choice
          title="主题色"
          hint="用于主要按钮、焦点和强调状态。"
          value={settings.color}
          options={THEME_COLORS}
          onChange={(color) => update({ color })}
          swatch
        />
        <Choice
          title="圆角大小"
          hint="统一控制按钮、输入框、卡片和弹层。"
          value={settings.radius}
          options={THEME_RADII}
          onChange={(radius) => update({ radius })}
        />
      </div>
    </DialogFrame>
  );
}
