export { DialogFrame, type DialogFrameProps, type DialogSize } from './DialogFrame';
