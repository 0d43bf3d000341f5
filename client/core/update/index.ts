export {
  createWindowUpdateController,
  UpdateControl,
  type UpdateControlProps,
} from './UpdateControl';
export { EXIT_FAILED_LOGIN, EXIT_FAILED_MAIN, exitApplication } from './exit';
export {
  UpdateController,
  type UpdateControllerDeps,
  type UpdatePhase,
  type UpdateState,
} from './updateController';
