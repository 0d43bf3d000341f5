import { LabeledInput } from '../components/PaymentFrame';
import { digitsOnly } from '../model/transferRules';

/** A six-digit payment password field: other characters are dropped as they are typed. */
export function PasswordInput({
  id,
  label,
  value,
  onChange,
  placeholder,
  disabled,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
}) {
  return (
    <LabeledInput
      id={id}
      label={label}
      type="password"
      inputMode="numeric"
      autoComplete="off"
      maxLength={6}
      value={value}
      placeholder={placeholder}
      disabled={disabled}
      onChange={(typed) => onChange(digitsOnly(typed))}
    />
  );
}
