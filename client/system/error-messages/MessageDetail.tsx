import { label, useDictionary } from '@/core/dictionaries';
import { mutedText } from '@/core/ui/tokens';
import type { ErrorMessage } from './api';

/** The facts the edit and reset dialogs show about one message. */
export function MessageDetail({ message }: { message: ErrorMessage }) {
  const types = useDictionary('ERROR_MESSAGE_TYPE');
  const required = message.requiredVariables.length;
  return (
    <dl className="grid grid-cols-2 gap-3 text-sm">
      <div>
        <dt className={`text-xs ${mutedText}`}>错误码 / HTTP</dt>
        <dd className="font-mono">
          {message.code} · {message.httpStatus}
        </dd>
      </div>
      <div>
        <dt className={`text-xs ${mutedText}`}>分类 / 当前版本</dt>
        <dd>
          {label(types, message.type)} · v{message.version}
        </dd>
      </div>
      <div className="col-span-2">
        <dt className={`text-xs ${mutedText}`}>代码默认文案</dt>
        <dd>{message.defaultMessage}</dd>
      </div>
      <div className="col-span-2 text-xs">
        允许变量：
        {message.allowedVariables.length === 0
          ? '无'
          : message.allowedVariables.map((name) => `{{${name}}}`).join(' ')}
        {required > 0 ? `（必填变量 ${required} 个）` : ''}
      </div>
    </dl>
  );
}
