export {
  DatePickerClockContext,
  DateRangePicker,
  DateTimePicker,
  INVALID_RANGE_TEXT,
  type DateRangePickerProps,
  type DateTimePickerProps,
} from './DatePicker';
export {
  isRangeInvalid,
  parseDate,
  parseTime,
  parseValue,
  rangeText,
  valueText,
  type RangeValue,
} from './values';
