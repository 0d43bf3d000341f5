/*
 * Seals and opens AES-256-GCM data through an OpenSSL cipher context, with the 16-byte tag
 * appended after the ciphertext. Sealing throws on bad sizes or any OpenSSL failure. Opening
 * returns nullopt instead, so a tampered or truncated input and a wrong key look the same to the
 * caller.
 */
#include "crypto/aes_gcm.h"

#include <stdexcept>

#include "crypto/openssl_handles.h"

namespace krov::devapi {
namespace {
constexpr std::size_t kTagSize = 16;
}

Bytes aesGcmSeal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& plaintext) {
  if (key.size() != 32 || nonce.size() != 12)
    throw std::invalid_argument("AES-GCM key or nonce size");
  CipherCtxHandle ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // GCM adds no padding, so the ciphertext has the same length as the plaintext, with room for the
  // tag after it. For example, 5 plaintext bytes seal to 21 bytes.
  Bytes out(plaintext.size() + kTagSize);
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(),
                                         static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                          out.data() + plaintext.size()) != 1) {
    throw std::runtime_error("AES-GCM encryption failed");
  }
  return out;
}

std::optional<Bytes> aesGcmOpen(const Bytes& key, const Bytes& nonce, const Bytes& aad,
                                const Bytes& sealed) {
  // Input shorter than a tag cannot be valid and is turned away before any OpenSSL call.
  if (key.size() != 32 || nonce.size() != 12 || sealed.size() < kTagSize) return std::nullopt;
  const std::size_t textSize = sealed.size() - kTagSize;
  Bytes tag(sealed.end() - kTagSize, sealed.end());
  Bytes out(textSize);
  CipherCtxHandle ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1)
    return std::nullopt;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), static_cast<int>(textSize)) !=
      1)
    return std::nullopt;
  // The expected tag must be set before the final call. The final call fails when the tag does not
  // match, and the decrypted bytes are then discarded.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
    return std::nullopt;
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &len) != 1) return std::nullopt;
  return out;
}

}  // namespace krov::devapi
