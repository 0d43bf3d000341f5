/*
 * Hashes and verifies admin passwords in libsodium's crypto_pwhash string format, and checks new
 * passwords against a length and character-class policy.
 */
#include "accounts/passwords.h"

#include <sodium.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace krov::devapi {
namespace {
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19 * 1024 * 1024;
}  // namespace

std::string hashPassword(const std::string& password) {
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), password.data(), password.size(), kOpsLimit, kMemLimit) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  // crypto_pwhash_str writes a NUL-terminated string, so the copy stops at its end.
  return out.data();
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  // An empty stored hash fails verification without calling libsodium.
  if (hash.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::optional<std::string> passwordProblem(const std::string& password) {
  bool upper = false, lower = false, digit = false;
  for (unsigned char c : password) {
    upper = upper || std::isupper(c);
    lower = lower || std::islower(c);
    digit = digit || std::isdigit(c);
  }
  // Length is counted in bytes and classes use ASCII ctype, so "Abcdefg1" passes, while a
  // non-ASCII character adds bytes but satisfies no class.
  if (password.size() < 8 || password.size() > 72 || !upper || !lower || !digit) {
    return "密码需为 8 至 72 位，且包含大写字母、小写字母和数字";
  }
  return std::nullopt;
}

}  // namespace krov::devapi
