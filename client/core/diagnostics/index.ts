export {
  createThrottledDiagnostic,
  diagnosticPrefix,
  installGlobalDiagnostics,
  logDiagnostic,
  setDiagnosticSink,
  type DiagnosticSink,
} from './log';
