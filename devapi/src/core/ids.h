#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krov::devapi {

std::vector<unsigned char> randomBytes(std::size_t count);
// Random version-4 UUID in its 36-character form.
std::string newUuid();
// Opaque secret for tokens and tickets: `bytes` random bytes as base64url.
std::string newSecret(std::size_t bytes = 32);
// Hex SHA-256, used to keep only digests of secrets in the store.
std::string sha256Hex(std::string_view data);
// A document id in the style of the records: 24 lower-case alphanumerics.
std::string newDocumentId();

}  // namespace krov::devapi
