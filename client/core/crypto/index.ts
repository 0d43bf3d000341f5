export {
  ALWAYS_ENCRYPTED_OPERATIONS,
  BOOTSTRAP_PATH,
  loadBootstrap,
  requiresEncryption,
  resetBootstrapCache,
  type EncryptionBootstrap,
} from './bootstrap';
export { CRYPTO_HEADERS, openReply, sealRequest, type CryptoContext } from './seal';
