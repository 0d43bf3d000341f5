export { DispatchDialogs, dispatchOrderId, type DispatchTarget } from './DispatchDialogs';
export { DispatchMenu } from './DispatchMenu';
export { dispatchKeys, requestKeys } from './api';
