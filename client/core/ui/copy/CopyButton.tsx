import { Copy } from 'lucide-react';
import type { ReactNode } from 'react';
import { getHost } from '../../host';
import { logDiagnostic } from '../../diagnostics/log';
import { Button, type ButtonProps } from '../button';
import { message } from '../message/messageStore';

export const COPY_FAILED_TEXT = '复制失败，请手动选择文本复制';

/**
 * Puts `text` on the clipboard; tells the operator "<label>已复制" or that it failed. A screen
 * whose texts differ passes its own.
 */
export async function copyText(
  text: string,
  label: string,
  texts: { success?: string; failure?: string } = {},
): Promise<boolean> {
  try {
    await getHost().clipboardWriteText(text);
    message.success(texts.success ?? `${label}已复制`);
    return true;
  } catch (error) {
    logDiagnostic('clipboard', error);
    message.error(texts.failure ?? COPY_FAILED_TEXT);
    return false;
  }
}

export interface CopyButtonProps extends Omit<ButtonProps, 'onClick' | 'children'> {
  text: string;
  /** What is copied, such as "订单编号"; the button is named "复制" + label unless told otherwise. */
  label: string;
  children?: ReactNode;
}

export function CopyButton({
  text,
  label,
  children,
  size = 'icon',
  variant = 'ghost',
  ...rest
}: CopyButtonProps) {
  return (
    <Button
      aria-label={rest['aria-label'] ?? `复制${label}`}
      size={size}
      variant={variant}
      {...rest}
      onClick={() => void copyText(text, label)}
    >
      {children ?? <Copy aria-hidden className="h-3.5 w-3.5" />}
    </Button>
  );
}
