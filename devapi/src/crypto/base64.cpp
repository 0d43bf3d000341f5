/*
 * Encodes bytes to standard base64 or unpadded base64url through OpenSSL's EVP block functions.
 * Decodes either alphabet, tolerating whitespace, PEM armor lines and missing padding.
 */
#include "crypto/base64.h"

#include <openssl/evp.h>

#include <sstream>

namespace krov::devapi {

std::string base64Encode(const Bytes& data) {
  // Four characters per started group of three bytes: 5 bytes need 8 characters.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string base64UrlEncode(const Bytes& data) {
  std::string out = base64Encode(data);
  for (auto& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  std::string clean;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // Lines starting with "-----" are PEM armor lines such as BEGIN and END markers, and are
    // skipped.
    if (line.rfind("-----", 0) == 0) continue;
    for (char c : line) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      // URL-alphabet characters are mapped to standard ones, so either form decodes.
      if (c == '-') c = '+';
      if (c == '_') c = '/';
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/' || c == '=';
      if (!ok) return std::nullopt;
      clean.push_back(c);
    }
  }
  while (!clean.empty() && clean.back() == '=') clean.pop_back();
  // After trailing padding is stripped, an '=' left anywhere means invalid input. A length of 1
  // mod 4 cannot encode any whole byte.
  if (clean.find('=') != std::string::npos || clean.size() % 4 == 1) return std::nullopt;
  std::size_t padding = (4 - clean.size() % 4) % 4;
  clean.append(padding, '=');
  Bytes out(clean.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes, so the padding count is subtracted. "QQ" is
  // padded to "QQ==", decodes to 3 bytes, and is trimmed to 1.
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

}  // namespace krov::devapi
