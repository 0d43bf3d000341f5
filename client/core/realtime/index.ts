export { ActivityCenter, type ActivityCenterProps } from './activity/ActivityCenter';
export {
  RealtimeChannel,
  RealtimeContext,
  useRealtime,
  useRealtimeCapabilities,
  useRealtimeConnection,
  useRealtimeEvents,
  useRealtimeReconcile,
  useRealtimeSnapshot,
} from './hooks';
export { handlerAlreadyRegistered, type RealtimePermissions, type ReconcileScope } from './manager';
export { announcementKeys, communicationKeys, notificationKeys } from './queryKeys';
export { startWindowRealtime, windowRealtime, type WindowRealtime } from './windowRealtime';
export type * from './events';
export type { ConnectionSnapshot, RealtimeErrorRecord, RealtimeSnapshot } from './store';
export type { CapabilitiesState } from './lifecycle';
