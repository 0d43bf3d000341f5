// Fixed names of protocol version 1.
export const PROTOCOL_VERSION = '1';
export const PROTOCOL_ALGORITHM = 'RSA-OAEP-256+A256GCM';
