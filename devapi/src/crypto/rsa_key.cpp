/*
 * Wraps an OpenSSL EVP_PKEY holding an RSA key: generation, PEM and SPKI import and export, and
 * RSA-OAEP using SHA-256 for both the OAEP digest and MGF1. Setup and export failures throw
 * std::runtime_error, while decrypt reports a ciphertext that does not open as nullopt.
 */
#include "crypto/rsa_key.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace krov::devapi {
namespace {

// Padding and digests can only be set after the encrypt or decrypt init, so the order is fixed,
// and any failing step throws. The other side must use these same parameters.
PkeyCtxHandle oaepContext(EVP_PKEY* key, bool encrypt) {
  PkeyCtxHandle ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx) throw std::runtime_error("RSA context");
  const int init = encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
  if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1) {
    throw std::runtime_error("RSA-OAEP setup");
  }
  return ctx;
}

}  // namespace

RsaKey RsaKey::generate() {
  PkeyHandle key(EVP_RSA_gen(2048));
  if (!key) throw std::runtime_error("RSA key generation failed");
  return RsaKey(std::move(key));
}

RsaKey RsaKey::fromPrivatePem(const std::string& pem) {
  // The BIO reads the string in place; no passphrase is supplied.
  BioHandle bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  PkeyHandle key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error("unreadable RSA private key");
  return RsaKey(std::move(key));
}

RsaKey RsaKey::fromPublicSpki(const Bytes& der) {
  const unsigned char* p = der.data();
  PkeyHandle key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key) throw std::runtime_error("unreadable RSA public key");
  return RsaKey(std::move(key));
}

// Writes the key as unencrypted PEM into a memory BIO, then copies out its n bytes.
std::string RsaKey::privatePem() const {
  BioHandle bio(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("RSA key export failed");
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

Bytes RsaKey::publicSpki() const {
  // The first call, with a null buffer, only returns the DER length; the second writes into out
  // and advances p.
  const int n = i2d_PUBKEY(key_.get(), nullptr);
  if (n <= 0) throw std::runtime_error("RSA public key export failed");
  Bytes out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  i2d_PUBKEY(key_.get(), &p);
  return out;
}

Bytes RsaKey::encrypt(const Bytes& plaintext) const {
  auto ctx = oaepContext(key_.get(), true);
  std::size_t len = 0;
  // Same two-call pattern: the first call gives the maximum size, and the second writes and sets
  // len to the bytes actually produced, hence the resize.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &len, plaintext.data(), plaintext.size()) != 1)
    throw std::runtime_error("RSA-OAEP encryption failed");
  Bytes out(len);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &len, plaintext.data(), plaintext.size()) != 1)
    throw std::runtime_error("RSA-OAEP encryption failed");
  out.resize(len);
  return out;
}

std::optional<Bytes> RsaKey::decrypt(const Bytes& ciphertext) const {
  auto ctx = oaepContext(key_.get(), false);
  std::size_t len = 0;
  // A failure here means the ciphertext does not open under this key, so it returns nullopt
  // instead of throwing.
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &len, ciphertext.data(), ciphertext.size()) != 1)
    return std::nullopt;
  Bytes out(len);
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &len, ciphertext.data(), ciphertext.size()) != 1)
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace krov::devapi
