export {
  NO_MATCH_TEXT,
  Select,
  SELECT_PLACEHOLDER,
  type MultiSelectProps,
  type SelectProps,
  type SingleSelectProps,
} from './Select';
export { type SelectOption } from './selectModel';
