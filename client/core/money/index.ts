export {
  bpsToPercentText,
  formatBps,
  formatMinorAmount,
  formatMinorAmountWithoutSymbol,
  parsePercentToBps,
  parseYuanToMinor,
} from './money';
