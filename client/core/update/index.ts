export {
  createWindowUpdateController,
  UpdateControl,
  type UpdateControlProps,
} from './UpdateControl';
export {
  UpdateController,
  type UpdateControllerDeps,
  type UpdatePhase,
  type UpdateState,
} from './updateController';
