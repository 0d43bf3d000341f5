export {
  isJumpListAction,
  JUMP_LIST_ACTIONS,
  JUMP_LIST_QUEUED_EVENT,
  parseQueuedAction,
  passesJumpListRule,
  wantedTasks,
  type JumpListAction,
} from './actions';
export { JumpListController, type JumpListControllerDeps } from './controller';
export { startWindowsJumpList } from './windowJumpList';
export { WindowsJumpList } from './WindowsJumpList';
