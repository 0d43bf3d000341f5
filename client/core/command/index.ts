// The write-command kit: one path for every write dialog.
export { CommandDialog, type CommandDialogProps } from './CommandDialog';
export { ReasonField, type ReasonFieldProps } from './ReasonField';
export {
  REASON_MAX,
  REASON_MIN,
  reasonProblem,
  reasonProblemText,
  type ReasonProblem,
} from './reason';
export {
  classifyFailure,
  commandFingerprint,
  submissionKey,
  useCommand,
  type CommandSpec,
} from './useCommand';
