export {
  lastTick,
  localNow,
  monotonicNow,
  observeDateHeader,
  resetServerClock,
  serverNow,
  setClockSource,
  subscribeClock,
  TICK_INTERVAL_MS,
  type ClockSource,
} from './clock';
export { formatDateTime, formatTimeLabel, type TimeInput, type TimeLabel } from './labels';
