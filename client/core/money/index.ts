export {
  formatMinorAmount,
  formatMinorAmountWithoutSymbol,
  parsePercentToBps,
  parseYuanToMinor,
} from './money';
