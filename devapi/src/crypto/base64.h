#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krov::devapi {

using Bytes = std::vector<unsigned char>;

std::string base64Encode(const Bytes& data);
// RFC 4648 URL-safe alphabet without padding.
std::string base64UrlEncode(const Bytes& data);
// Accepts standard or URL-safe base64, padded or not, with whitespace and PEM armour lines.
std::optional<Bytes> base64Decode(std::string_view text);

inline Bytes toBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string toString(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace krov::devapi
