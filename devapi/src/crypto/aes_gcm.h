#pragma once
#include <optional>

#include "crypto/base64.h"

namespace krov::devapi {

// AES-256-GCM with a 12-byte nonce; the sealed form is ciphertext followed by the 16-byte tag.
Bytes aesGcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& plaintext);
// nullopt when the tag does not verify or the sizes are wrong.
std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& aad,
                                const Bytes& sealed);

}  // namespace krov::devapi
